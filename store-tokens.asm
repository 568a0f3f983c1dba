#if 1
main: mov eax, 'AB'
#endif
