textures/c/glow
{
{
clampmap textures/c/glow.tga
}
{
clampMap textures/c/ring.tga
blendfunc add
}
}
textures/c/plain
{
{
map textures/c/glow.tga
}
}
