textures/g/liquid
{
{
map $lightmap
}
{
map textures/g/gone.tga
}
{
map textures/g/there.jpg
tcMod scroll 1 0
}
}
