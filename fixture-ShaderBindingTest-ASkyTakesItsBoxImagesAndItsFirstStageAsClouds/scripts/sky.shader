textures/l/sky
{
skyparms env/s/box 256 -
{
map textures/l/clouds.tga
tcMod scroll 1 0
}
}
