textures/g/flicker
{
{
animMap 4 textures/g/f1.tga textures/g/f2.tga
}
}
textures/g/blank
{
{
map $whiteimage
}
}
