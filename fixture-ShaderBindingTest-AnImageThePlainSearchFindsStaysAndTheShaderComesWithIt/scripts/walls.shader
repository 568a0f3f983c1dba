textures/h/wall
{
surfaceparm nolightmap
{
map textures/h/other.tga
}
}
