textures/l/surface
{ skyparms - 512 -
{ map textures/l/a.tga } }
