main:
	mov eax, 0FFh ; load

ret

