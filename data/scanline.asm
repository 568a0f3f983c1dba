; Scanline routines: fill the pixels lx <= x < rx of one row of one triangle.
;
; Compiled once per render state; FILTER, BORDER, SHADING and PRECISION select
; the variant, so the pixel loop carries no mode tests. Entered by a near call
; without arguments; EBX, ESI, EDI and EBP are saved, the x87 and SSE control
; words and the direction flag are never touched, and no MMX register is used
; (the x87 state stays empty).
;
; Four pixels per pass, one per lane of the SSE registers; spans whose length
; is not a multiple of four end with one pass whose last lanes are computed
; but not stored. Each pass has two stages: the address stage (coordinates,
; mip slots, texel addresses, fractions, depths) runs four passes ahead of
; the fetch stage (texels, filter, shading, depth test, stores).
;
; Interpolation: every quantity at pixel lx + i is q + i * dq_dx, evaluated
; afresh per pixel from a float pixel counter (no accumulated stepping error).
; u, v, s, t are scaled by 65536 at the start of the span (exact: a power of
; two) and multiplied per pixel by 1 / w (RCPPS refined by one Newton step,
; within a few units in the last place), giving the normalised texture and
; lightmap coordinates in 16.16 fixed point (1.0 = 65536 = the whole
; texture), truncated.
;
; Depth: d = trunc(min(max(z, 0) * 65536, 65534)); a pixel is drawn when
; d < the stored entry (0xFFFF means empty), and then d is stored. The test
; compares words biased by 8000h as signed numbers and selects with masks.
;
; Mip level: the slot is the highest set bit of trunc(m / w^2) (the change of
; the texture coordinate per pixel in 16.16), limited to 15; it is read from
; the exponent of that integer converted to float. HIGH chooses it per pixel;
; LOW chooses it once per span, at the span's middle pixel
; lx + (rx - lx - 1) / 2, and keeps it for the whole span.
;
; Filters, on the slot's level, texel (x, y) at level[y * width + x]:
;   NEAREST   the texel containing the coordinate;
;   BILINEAR  the four texels around the coordinate weighted by its distance
;             to their centres (16-bit fractions, colour * 256 intermediates);
;   AVERAGE   the same four texels with equal weights (PAVGB of PAVGB), a box
;             filter over the bilinear footprint that needs no weights.
; The texel index is the 16-bit position times the level's width, high half
; (PMULHUW), the position inside the texel the low half (PMULLW); widths are
; read per pixel as powers of two from the slot.
; Addressing (BORDER) is applied to each texel index: WRAP repeats, MIRROR
; repeats mirrored (every odd period reversed), CLAMP holds the edge texel.
;
; Shading:
;   NONE      the texture colour;
;   LIGHTMAP  texture times the lightmap texel sampled bilinearly on the
;             128 x 128 lightmap (edge texels held), scaled by 2 and saturated:
;             channel = min(255, texture * light / 128), alpha included;
;   FLAT      texture times c, per channel; GOURAUD texture times c + i * dc_dx.
;             c holds four floats for the bytes blue, green, red, alpha; 1.0
;             keeps the texture colour; values are held in 0 .. 1.

; Stack frame (16-byte aligned), four floats per entry unless said otherwise:
;   [esp]     z * 65536      [esp+16]  its gradient
;   [esp+32]  w              [esp+48]  its gradient
;   [esp+64]  u * 65536      [esp+80]  its gradient, likewise v at 96
;   [esp+128] s * 2^23       [esp+144] its gradient, likewise t at 160
;   [esp+192] m              [esp+208] its gradient
;   [esp+224] FLAT: colour as words, 256 = 1.0, for two pixels;
;             GOURAUD: c * 256, and [esp+240] dc_dx * 256
;   [esp+256] LOW: [width height] words per pixel, [esp+272] level address
;   [esp+288] the caller's ESP after the saved registers, [esp+296]
;             address passes due (dwords); [esp+300] HIGH: where
;             the passes go for their levels, [esp+304] 1 on one level
;   [esp+432] colours of a last, partial pass
;   [esp+448] HIGH: the lowest slot in the table, [esp+464] the highest,
;             a dword in every lane
;   [esp+496] light of pixels 0, 1 as words * 256, [esp+512] of pixels 2, 3
;   [esp+560] the lightmap address in every lane
;   [esp+592] HIGH: the slot table, per slot [width height] words and the
;             level address (8 bytes each), for the slots the span can reach
;   [esp+736] the four pass buffers, 256 bytes apart; EBX points at one:
;     [ebx]      texel addresses of the four pixels: (x0,y0); (x1,y0) at
;                [ebx+16], (x0,y1) at [ebx+32], (x1,y1) at [ebx+48]
;     [ebx+64]   lightmap addresses of texel (x0,y0)
;     [ebx+80]   1 / w; HIGH: [ebx+96] [width height] words and [ebx+112]
;                level addresses of the pixels' mip slots; written one
;                address pass ahead
;     [ebx+128]  depths as words less 8000h
;     [ebx+144]  texture fractions, [ebx+160] lightmap fractions, [x y] words
;     [ebx+176]  GOURAUD colour words of pixels 0, 1, [ebx+192] of pixels 2, 3
;     [ebx+224]  the next buffer of the ring

main:
        mov eax, [lx]
        mov edx, [rx]
        cmp eax, edx
        jge emptySpan

        push ebp
        push ebx
        push esi
        push edi
        mov ecx, esp
        sub esp, 1776
        and esp, -16
        mov [esp+288], ecx

        ; EBP runs from lx - rx up to 0 in steps of four; EDI and ESI point
        ; at pixel rx.
        mov edi, [scanlineAddress]
        lea edi, [edi+edx*4]
        mov esi, [zBufferAddress]
        lea esi, [esi+edx*2]
        mov ebp, eax
        sub ebp, edx
        mov ebx, [texture]

        movaps xmm0, [u]
        mulps xmm0, [coordinateScale]
        movaps xmm1, [du_dx]
        mulps xmm1, [coordinateScale]
        pshufd xmm2, xmm0, 0
        movaps [esp+64], xmm2
        pshufd xmm2, xmm1, 0
        movaps [esp+80], xmm2
        pshufd xmm2, xmm0, 55h
        movaps [esp+96], xmm2
        pshufd xmm2, xmm1, 55h
        movaps [esp+112], xmm2
#if SHADING == LIGHTMAP
        pshufd xmm2, xmm0, 0AAh
        movaps [esp+128], xmm2
        pshufd xmm2, xmm1, 0AAh
        movaps [esp+144], xmm2
        pshufd xmm2, xmm0, 0FFh
        movaps [esp+160], xmm2
        pshufd xmm2, xmm1, 0FFh
        movaps [esp+176], xmm2
        movd xmm0, [lightmapAddress]
        pshufd xmm0, xmm0, 0
        movdqa [esp+560], xmm0
#endif
        movss xmm0, [z]
        mulss xmm0, [scale16]
        shufps xmm0, xmm0, 0
        movaps [esp], xmm0
        movss xmm0, [dz_dx]
        mulss xmm0, [scale16]
        shufps xmm0, xmm0, 0
        movaps [esp+16], xmm0
        movss xmm0, [w]
        shufps xmm0, xmm0, 0
        movaps [esp+32], xmm0
        movss xmm0, [dw_dx]
        shufps xmm0, xmm0, 0
        movaps [esp+48], xmm0

#if PRECISION == HIGH
        movss xmm0, [m]
        shufps xmm0, xmm0, 0
        movaps [esp+192], xmm0
        movss xmm0, [dm_dx]
        shufps xmm0, xmm0, 0
        movaps [esp+208], xmm0
        ; The slots the span can reach. Where m > 0 and w > 0 at both end
        ; pixels (so throughout), m / w^2 has no minimum inside the span, and
        ; no maximum either unless m and w change in the same direction: the
        ; slots of the two end pixels bound the slots of every pixel.
        ; Otherwise all sixteen. EAX = the lowest, EDX = the highest.
        xor eax, eax
        mov edx, 15
        mov ecx, ebp
        not ecx
        cvtsi2ss xmm1, ecx
        movss xmm2, xmm1
        mulss xmm2, [dw_dx]
        addss xmm2, [w]
        mulss xmm1, [dm_dx]
        addss xmm1, [m]
        movss xmm3, [w]
        movss xmm4, [m]
        xorps xmm0, xmm0
        comiss xmm1, xmm0
        jbe slotsBounded
        comiss xmm2, xmm0
        jbe slotsBounded
        comiss xmm3, xmm0
        jbe slotsBounded
        comiss xmm4, xmm0
        jbe slotsBounded
        mulss xmm2, xmm2
        divss xmm1, xmm2
        mulss xmm3, xmm3
        divss xmm4, xmm3
        ; Widened by 1 / 1024 either way, far beyond the error of the
        ; per-pixel reciprocals.
        movss xmm0, xmm1
        minss xmm0, xmm4
        maxss xmm1, xmm4
        mulss xmm0, [lowerMargin]
        mulss xmm1, [upperMargin]
        cvttss2si eax, xmm0
        or eax, 1
        bsr eax, eax
        cvttss2si edx, xmm1
        or edx, 1
        bsr edx, edx
        mov ecx, 15
        cmp eax, ecx
        cmova eax, ecx
        cmp edx, ecx
        cmova edx, ecx
        ; m and w changing in the same direction (neither gradient zero):
        ; the slots up to 15.
        mov ecx, [dm_dx]
        xor ecx, [dw_dx]
        js slotsBounded
        mov ecx, [dm_dx]
        add ecx, ecx
        jz slotsBounded
        mov ecx, [dw_dx]
        add ecx, ecx
        jz slotsBounded
        mov edx, 15
slotsBounded:
        ; Where those slots all describe one level, the span is drawn on it
        ; without a table: its [width height] words and address go into every
        ; pass buffer once, and the passes skip the slot look-ups.
        mov ecx, [ebx+24+eax*4]
        cmp ecx, [ebx+24+edx*4]
        jne slotTableNeeded
        movd xmm1, ecx
        pshufd xmm1, xmm1, 0
        mov ecx, [ebx+88+eax*8]
        movzx edx, word [powersOfTwo+ecx*2]
        mov ecx, [ebx+216+eax*8]
        movzx ecx, word [powersOfTwo+ecx*2]
        shl ecx, 16
        or edx, ecx
        movd xmm0, edx
        pshufd xmm0, xmm0, 0
        movdqa [esp+832], xmm0
        movdqa [esp+848], xmm1
        movdqa [esp+1088], xmm0
        movdqa [esp+1104], xmm1
        movdqa [esp+1344], xmm0
        movdqa [esp+1360], xmm1
        movdqa [esp+1600], xmm0
        movdqa [esp+1616], xmm1
        mov dword [esp+300], levelsKept
        mov dword [esp+304], 1
        jmp slotsReady
slotTableNeeded:
        mov dword [esp+300], slotLookup
        mov dword [esp+304], 0
        ; Whole groups of four slots; every pixel's slot is clamped to them,
        ; so that no entry is read that was not written.
        and eax, -4
        or edx, 3
        movd xmm0, eax
        pshufd xmm0, xmm0, 0
        movdqa [esp+448], xmm0
        movd xmm0, edx
        pshufd xmm0, xmm0, 0
        movdqa [esp+464], xmm0
        inc edx
        ; The slot table: [width height] words and the level address of
        ; each of those slots, four slots a pass. 2^n is the float whose
        ; exponent field is n + 127, converted.
        mov ecx, eax
slotTable:
        movdqu xmm0, [ebx+88+ecx*8]
        movdqu xmm1, [ebx+104+ecx*8]
        shufps xmm0, xmm1, 88h
        movdqu xmm1, [ebx+216+ecx*8]
        movdqu xmm2, [ebx+232+ecx*8]
        shufps xmm1, xmm2, 88h
        pslld xmm0, 23
        pslld xmm1, 23
        paddd xmm0, [ones]
        paddd xmm1, [ones]
        cvttps2dq xmm0, xmm0
        cvttps2dq xmm1, xmm1
        pslld xmm1, 16
        por xmm0, xmm1
        movdqu xmm1, [ebx+24+ecx*4]
        movdqa xmm2, xmm0
        punpckldq xmm0, xmm1
        punpckhdq xmm2, xmm1
        movdqa [esp+592+ecx*8], xmm0
        movdqa [esp+608+ecx*8], xmm2
        add ecx, 4
        cmp ecx, edx
        jb slotTable
slotsReady:
#else
        ; The mip slot of the middle pixel, for the whole span: its level's
        ; [width height] and address in every lane.
        mov ecx, ebp
        not ecx
        shr ecx, 1
        cvtsi2ss xmm1, ecx
        movss xmm2, xmm1
        mulss xmm1, [dw_dx]
        addss xmm1, [w]
        mulss xmm2, [dm_dx]
        addss xmm2, [m]
        mulss xmm1, xmm1
        divss xmm2, xmm1
        cvttss2si eax, xmm2
        or eax, 1
        bsr eax, eax
        mov ecx, 15
        cmp eax, ecx
        cmova eax, ecx
        mov ecx, [ebx+88+eax*8]
        movzx edx, word [powersOfTwo+ecx*2]
        mov ecx, [ebx+216+eax*8]
        movzx ecx, word [powersOfTwo+ecx*2]
        shl ecx, 16
        or edx, ecx
        movd xmm0, edx
        pshufd xmm0, xmm0, 0
        movdqa [esp+256], xmm0
        movd xmm0, [ebx+24+eax*4]
        pshufd xmm0, xmm0, 0
        movdqa [esp+272], xmm0
#endif

#if SHADING == FLAT
        movaps xmm0, [c]
        maxps xmm0, [zeroes]
        minps xmm0, [ones]
        mulps xmm0, [colourUnit]
        cvttps2dq xmm0, xmm0
        packssdw xmm0, xmm0
        movdqa [esp+224], xmm0
#elif SHADING == GOURAUD
        movaps xmm0, [c]
        mulps xmm0, [colourUnit]
        movaps [esp+224], xmm0
        movaps xmm0, [dc_dx]
        mulps xmm0, [colourUnit]
        movaps [esp+240], xmm0
#endif

        ; EBX = the pass buffer: the address stage fills it four passes ahead
        ; of the fetch stage that reads it, so that the stores have left the
        ; store queue by then (narrower loads from a vector still waiting
        ; there are not forwarded). The buffers form a ring through [ebx+224]
        ; of min(4, passes) buffers; [esp+296] counts the address passes
        ; still due before the first fetch, less one.
        lea ebx, [esp+736]
        lea eax, [ebx+256]
        mov [ebx+224], eax
        lea eax, [ebx+512]
        mov [ebx+480], eax
        lea eax, [ebx+768]
        mov [ebx+736], eax
        mov ecx, ebp
        neg ecx
        add ecx, 3
        shr ecx, 2
        mov eax, 4
        cmp ecx, eax
        cmova ecx, eax
        dec ecx
        mov [esp+296], ecx
        shl ecx, 8
        mov [ebx+ecx+224], ebx

        ; XMM7 = the pixel counters i of the four lanes of the next address pass.
        movaps xmm7, [lanes]
        mov edx, ebx
        ; The next pass's 1 / w (the reciprocal estimate and one Newton step)
        ; and mip levels, one pass ahead, into its buffer at EDX.
        movaps xmm0, [esp+48]
        mulps xmm0, xmm7
        addps xmm0, [esp+32]
        rcpps xmm3, xmm0
        mulps xmm0, xmm3
        mulps xmm0, xmm3
        addps xmm3, xmm3
        subps xmm3, xmm0
        movaps [edx+80], xmm3
#if PRECISION == HIGH
        cmp dword [esp+304], 0
        jne addressPass
        ; The slot is the float exponent of trunc(m / w^2), less 127, held in
        ; the slots built (negative integers have the sign bit: the highest).
        ; The word operations leave the zero high words zero.
        movaps xmm0, [esp+208]
        mulps xmm0, xmm7
        addps xmm0, [esp+192]
        mulps xmm0, xmm3
        mulps xmm0, xmm3
        cvttps2dq xmm0, xmm0
        cvtdq2ps xmm0, xmm0
        psrld xmm0, 23
        psubusw xmm0, [exponentBias]
        pmaxsw xmm0, [esp+448]
        pminsw xmm0, [esp+464]
        ; Their [width height] words and level addresses from the slot table.
        movd eax, xmm0
        pshufd xmm1, xmm0, 55h
        movd ecx, xmm1
        movq xmm1, [esp+592+eax*8]
        movq xmm2, [esp+592+ecx*8]
        punpcklqdq xmm1, xmm2
        pshufd xmm2, xmm0, 0EEh
        movd eax, xmm2
        pshufd xmm2, xmm0, 0FFh
        movd ecx, xmm2
        movq xmm2, [esp+592+eax*8]
        movq xmm3, [esp+592+ecx*8]
        punpcklqdq xmm2, xmm3
        movaps xmm0, xmm1
        shufps xmm0, xmm2, 88h
        shufps xmm1, xmm2, 0DDh
        movdqa [edx+96], xmm0
        movdqa [edx+112], xmm1
#endif
        jmp addressPass

        ALIGN 16
quadLoop:
#if FILTER == NEAREST
        ; XMM1 = the four texels.
        mov eax, [ebx]
        mov ecx, [ebx+4]
        mov edx, [ebx+8]
        movd xmm1, [eax]
        mov eax, [ebx+12]
        movd xmm2, [ecx]
        movd xmm3, [edx]
        movd xmm4, [eax]
        punpckldq xmm1, xmm2
        punpckldq xmm3, xmm4
        punpcklqdq xmm1, xmm3
#if SHADING == LIGHTMAP
        movdqa xmm6, xmm1
#endif
#endif

#if SHADING == LIGHTMAP
        ; Light of pixels 0 and 1: the texel pairs (x0, x0 + 1) of rows y0
        ; and y0 + 1, one 8-byte load each.
        movq xmm5, [ebx+160]
        punpcklwd xmm5, xmm5
        pshufd xmm4, xmm5, 0A0h
        pshufd xmm5, xmm5, 0F5h
        mov eax, [ebx+64]
        mov ecx, [ebx+68]
        movq xmm1, [eax]
        movq xmm2, [ecx]
        punpckldq xmm1, xmm2
        pxor xmm0, xmm0
        punpcklbw xmm0, xmm1
        pxor xmm2, xmm2
        punpckhbw xmm2, xmm1
        pmulhuw xmm2, xmm4
        paddw xmm2, xmm0
        pmulhuw xmm0, xmm4
        psubw xmm2, xmm0
        movq xmm1, [eax+512]
        movq xmm3, [ecx+512]
        punpckldq xmm1, xmm3
        pxor xmm0, xmm0
        punpcklbw xmm0, xmm1
        pxor xmm3, xmm3
        punpckhbw xmm3, xmm1
        pmulhuw xmm3, xmm4
        paddw xmm3, xmm0
        pmulhuw xmm0, xmm4
        psubw xmm3, xmm0
        pmulhuw xmm3, xmm5
        paddw xmm3, xmm2
        pmulhuw xmm2, xmm5
        psubw xmm3, xmm2
        movdqa [esp+496], xmm3
        ; Light of pixels 2 and 3: the texel pairs (x0, x0 + 1) of rows y0
        ; and y0 + 1, one 8-byte load each.
        movq xmm5, [ebx+168]
        punpcklwd xmm5, xmm5
        pshufd xmm4, xmm5, 0A0h
        pshufd xmm5, xmm5, 0F5h
        mov eax, [ebx+72]
        mov ecx, [ebx+76]
        movq xmm1, [eax]
        movq xmm2, [ecx]
        punpckldq xmm1, xmm2
        pxor xmm0, xmm0
        punpcklbw xmm0, xmm1
        pxor xmm2, xmm2
        punpckhbw xmm2, xmm1
        pmulhuw xmm2, xmm4
        paddw xmm2, xmm0
        pmulhuw xmm0, xmm4
        psubw xmm2, xmm0
        movq xmm1, [eax+512]
        movq xmm3, [ecx+512]
        punpckldq xmm1, xmm3
        pxor xmm0, xmm0
        punpcklbw xmm0, xmm1
        pxor xmm3, xmm3
        punpckhbw xmm3, xmm1
        pmulhuw xmm3, xmm4
        paddw xmm3, xmm0
        pmulhuw xmm0, xmm4
        psubw xmm3, xmm0
        pmulhuw xmm3, xmm5
        paddw xmm3, xmm2
        pmulhuw xmm2, xmm5
        psubw xmm3, xmm2
        movdqa [esp+512], xmm3

#if FILTER == NEAREST
        movdqa xmm1, xmm6
#endif
#endif

#if FILTER == AVERAGE
        ; XMM1 = the mean of the four texels of each pixel.
        mov eax, [ebx]
        mov ecx, [ebx+4]
        mov edx, [ebx+8]
        movd xmm0, [eax]
        mov eax, [ebx+12]
        movd xmm4, [ecx]
        movd xmm5, [edx]
        movd xmm6, [eax]
        punpckldq xmm0, xmm4
        punpckldq xmm5, xmm6
        punpcklqdq xmm0, xmm5
        mov eax, [ebx+16]
        mov ecx, [ebx+20]
        mov edx, [ebx+24]
        movd xmm1, [eax]
        mov eax, [ebx+28]
        movd xmm4, [ecx]
        movd xmm5, [edx]
        movd xmm6, [eax]
        punpckldq xmm1, xmm4
        punpckldq xmm5, xmm6
        punpcklqdq xmm1, xmm5
        pavgb xmm0, xmm1
        mov eax, [ebx+32]
        mov ecx, [ebx+36]
        mov edx, [ebx+40]
        movd xmm1, [eax]
        mov eax, [ebx+44]
        movd xmm4, [ecx]
        movd xmm5, [edx]
        movd xmm6, [eax]
        punpckldq xmm1, xmm4
        punpckldq xmm5, xmm6
        punpcklqdq xmm1, xmm5
        mov eax, [ebx+48]
        mov ecx, [ebx+52]
        mov edx, [ebx+56]
        movd xmm2, [eax]
        mov eax, [ebx+60]
        movd xmm4, [ecx]
        movd xmm5, [edx]
        movd xmm6, [eax]
        punpckldq xmm2, xmm4
        punpckldq xmm5, xmm6
        punpcklqdq xmm2, xmm5
        pavgb xmm1, xmm2
        pavgb xmm1, xmm0
#endif

#if FILTER == BILINEAR
        ; Texture of pixels 0 and 1: XMM4 = x fractions, XMM5 = y fractions
        ; per channel word; texels unpacked into the high bytes (colour * 256);
        ; each lerp is a + b * f - a * f.
        movq xmm5, [ebx+144]
        punpcklwd xmm5, xmm5
        pshufd xmm4, xmm5, 0A0h
        pshufd xmm5, xmm5, 0F5h
        mov eax, [ebx+0]
        mov ecx, [ebx+4]
        movd xmm1, [eax]
        movd xmm2, [ecx]
        punpckldq xmm1, xmm2
        pxor xmm0, xmm0
        punpcklbw xmm0, xmm1
        mov eax, [ebx+16]
        mov ecx, [ebx+20]
        movd xmm2, [eax]
        movd xmm3, [ecx]
        punpckldq xmm2, xmm3
        pxor xmm1, xmm1
        punpcklbw xmm1, xmm2
        pmulhuw xmm1, xmm4
        paddw xmm1, xmm0
        pmulhuw xmm0, xmm4
        psubw xmm1, xmm0
        mov eax, [ebx+32]
        mov ecx, [ebx+36]
        movd xmm2, [eax]
        movd xmm3, [ecx]
        punpckldq xmm2, xmm3
        pxor xmm0, xmm0
        punpcklbw xmm0, xmm2
        mov eax, [ebx+48]
        mov ecx, [ebx+52]
        movd xmm2, [eax]
        movd xmm3, [ecx]
        punpckldq xmm2, xmm3
        pxor xmm3, xmm3
        punpcklbw xmm3, xmm2
        pmulhuw xmm3, xmm4
        paddw xmm3, xmm0
        pmulhuw xmm0, xmm4
        psubw xmm3, xmm0
        pmulhuw xmm3, xmm5
        paddw xmm3, xmm1
        pmulhuw xmm1, xmm5
        psubw xmm3, xmm1
#if SHADING == LIGHTMAP
        ; texture * light / 128, saturated by the pack
        pmulhuw xmm3, [esp+496]
        psrlw xmm3, 7
#elif SHADING == FLAT
        pmulhuw xmm3, [esp+224]
#elif SHADING == GOURAUD
        pmulhuw xmm3, [ebx+176]
#else
        psrlw xmm3, 8
#endif
        movdqa xmm6, xmm3
        ; Texture of pixels 2 and 3: XMM4 = x fractions, XMM5 = y fractions
        ; per channel word; texels unpacked into the high bytes (colour * 256);
        ; each lerp is a + b * f - a * f.
        movq xmm5, [ebx+152]
        punpcklwd xmm5, xmm5
        pshufd xmm4, xmm5, 0A0h
        pshufd xmm5, xmm5, 0F5h
        mov eax, [ebx+8]
        mov ecx, [ebx+12]
        movd xmm1, [eax]
        movd xmm2, [ecx]
        punpckldq xmm1, xmm2
        pxor xmm0, xmm0
        punpcklbw xmm0, xmm1
        mov eax, [ebx+24]
        mov ecx, [ebx+28]
        movd xmm2, [eax]
        movd xmm3, [ecx]
        punpckldq xmm2, xmm3
        pxor xmm1, xmm1
        punpcklbw xmm1, xmm2
        pmulhuw xmm1, xmm4
        paddw xmm1, xmm0
        pmulhuw xmm0, xmm4
        psubw xmm1, xmm0
        mov eax, [ebx+40]
        mov ecx, [ebx+44]
        movd xmm2, [eax]
        movd xmm3, [ecx]
        punpckldq xmm2, xmm3
        pxor xmm0, xmm0
        punpcklbw xmm0, xmm2
        mov eax, [ebx+56]
        mov ecx, [ebx+60]
        movd xmm2, [eax]
        movd xmm3, [ecx]
        punpckldq xmm2, xmm3
        pxor xmm3, xmm3
        punpcklbw xmm3, xmm2
        pmulhuw xmm3, xmm4
        paddw xmm3, xmm0
        pmulhuw xmm0, xmm4
        psubw xmm3, xmm0
        pmulhuw xmm3, xmm5
        paddw xmm3, xmm1
        pmulhuw xmm1, xmm5
        psubw xmm3, xmm1
#if SHADING == LIGHTMAP
        ; texture * light / 128, saturated by the pack
        pmulhuw xmm3, [esp+512]
        psrlw xmm3, 7
#elif SHADING == FLAT
        pmulhuw xmm3, [esp+224]
#elif SHADING == GOURAUD
        pmulhuw xmm3, [ebx+192]
#else
        psrlw xmm3, 8
#endif
        packuswb xmm6, xmm3
        movdqa xmm1, xmm6

#elif SHADING != NONE
        ; Texels as colour * 256 words, shaded, packed again.
        pxor xmm0, xmm0
        punpcklbw xmm0, xmm1
        pxor xmm2, xmm2
        punpckhbw xmm2, xmm1
        movdqa xmm1, xmm2
#if SHADING == LIGHTMAP
        ; texture * light / 128, saturated by the pack
        pmulhuw xmm0, [esp+496]
        psrlw xmm0, 7
#elif SHADING == FLAT
        pmulhuw xmm0, [esp+224]
#elif SHADING == GOURAUD
        pmulhuw xmm0, [ebx+176]
#else
        psrlw xmm0, 8
#endif

#if SHADING == LIGHTMAP
        ; texture * light / 128, saturated by the pack
        pmulhuw xmm1, [esp+512]
        psrlw xmm1, 7
#elif SHADING == FLAT
        pmulhuw xmm1, [esp+224]
#elif SHADING == GOURAUD
        pmulhuw xmm1, [ebx+192]
#else
        psrlw xmm1, 8
#endif

        packuswb xmm0, xmm1
        movdqa xmm1, xmm0
#endif
        ; XMM1 = the colours of the four pixels.

        ; EBP past this pass; above zero when fewer than four pixels were left.
        add ebp, 4
        jg lastPass

        ; Keep the old depth and colour where the depth test fails. (No flag
        ; changes here: the jump below tests the addition.)
        movq xmm0, [ebx+128]
        movq xmm2, [esi+ebp*2-8]
        pxor xmm2, [signWords]
        movdqa xmm3, xmm2
        pcmpgtw xmm3, xmm0
        pminsw xmm2, xmm0
        pxor xmm2, [signWords]
        movq [esi+ebp*2-8], xmm2
        punpcklwd xmm3, xmm3
        movdqu xmm2, [edi+ebp*4-16]
        pand xmm1, xmm3
        pandn xmm3, xmm2
        por xmm1, xmm3
        movdqu [edi+ebp*4-16], xmm1
        jz finish
        ; More than twelve pixels left: there is a pass four passes ahead.
        cmp ebp, -12
        jl addressPass
        mov ebx, [ebx+224]
        jmp quadLoop

        ALIGN 16
        ; The addresses, fractions and depths of the pass four passes ahead,
        ; into the buffer just read: its long dependency chains overlap the
        ; texel fetches of the passes before it.
addressPass:
#if SHADING == GOURAUD
        ; Colour words of each pixel, 256 = 1.0.
        pshufd xmm0, xmm7, 0
        mulps xmm0, [esp+240]
        addps xmm0, [esp+224]
        pshufd xmm1, xmm7, 55h
        mulps xmm1, [esp+240]
        addps xmm1, [esp+224]
        pshufd xmm2, xmm7, 0AAh
        mulps xmm2, [esp+240]
        addps xmm2, [esp+224]
        pshufd xmm3, xmm7, 0FFh
        mulps xmm3, [esp+240]
        addps xmm3, [esp+224]
        movaps xmm4, [zeroes]
        movaps xmm5, [colourUnit]
        maxps xmm0, xmm4
        maxps xmm1, xmm4
        maxps xmm2, xmm4
        maxps xmm3, xmm4
        minps xmm0, xmm5
        minps xmm1, xmm5
        minps xmm2, xmm5
        minps xmm3, xmm5
        cvttps2dq xmm0, xmm0
        cvttps2dq xmm1, xmm1
        cvttps2dq xmm2, xmm2
        cvttps2dq xmm3, xmm3
        packssdw xmm0, xmm1
        packssdw xmm2, xmm3
        movdqa [ebx+176], xmm0
        movdqa [ebx+192], xmm2
#endif

        ; Depths, biased for signed comparison.
        movaps xmm0, [esp+16]
        mulps xmm0, xmm7
        addps xmm0, [esp]
        maxps xmm0, [zeroes]
        minps xmm0, [depthLimit]
        cvttps2dq xmm0, xmm0
        psubd xmm0, [bias32768]
        packssdw xmm0, xmm0
        movq [ebx+128], xmm0

        ; XMM0 = 1 / w.
        movaps xmm0, [ebx+80]

#if SHADING == LIGHTMAP
        ; Lightmap positions in texels * 65536 (s and t were scaled by 2^23),
        ; from the centre of texel x0: the fraction is the low word, x0 the
        ; high word. Held in 0 .. 126.99998 texels, so that x0 + 1 is inside
        ; the lightmap: at the edges the weight falls on the edge texel.
        movaps xmm1, [esp+144]
        mulps xmm1, xmm7
        addps xmm1, [esp+128]
        mulps xmm1, xmm0
        movaps xmm2, [esp+176]
        mulps xmm2, xmm7
        addps xmm2, [esp+160]
        mulps xmm2, xmm0
        movaps xmm3, [halfTexel]
        movaps xmm4, [zeroes]
        movaps xmm5, [lightmapLimit]
        subps xmm1, xmm3
        subps xmm2, xmm3
        maxps xmm1, xmm4
        maxps xmm2, xmm4
        minps xmm1, xmm5
        minps xmm2, xmm5
        cvttps2dq xmm1, xmm1
        cvttps2dq xmm2, xmm2
        ; [ebx+160] = [s t] fractions.
        movdqa xmm3, xmm1
        pand xmm3, [lowWords]
        movdqa xmm4, xmm2
        pslld xmm4, 16
        por xmm3, xmm4
        movdqa [ebx+160], xmm3
        ; [ebx+64] = address of texel (x0, y0): x0 * 4 + y0 * 512.
        psrld xmm1, 14
        pand xmm1, [texelColumns]
        psrld xmm2, 7
        pand xmm2, [texelRows]
        paddd xmm1, xmm2
        paddd xmm1, [esp+560]
        movdqa [ebx+64], xmm1
#endif

        ; XMM1 = u, XMM2 = v in 16.16.
        movaps xmm1, [esp+80]
        mulps xmm1, xmm7
        addps xmm1, [esp+64]
        mulps xmm1, xmm0
        movaps xmm2, [esp+112]
        mulps xmm2, xmm7
        addps xmm2, [esp+96]
        mulps xmm2, xmm0


#if BORDER == CLAMP
        maxps xmm1, [zeroes]
        minps xmm1, [coordinateLimit]
        maxps xmm2, [zeroes]
        minps xmm2, [coordinateLimit]
#endif
        cvttps2dq xmm1, xmm1
        cvttps2dq xmm2, xmm2
#if BORDER == MIRROR
#if FILTER == NEAREST
        ; Odd periods reversed: the 16-bit position inverted.
        movdqa xmm6, xmm1
        pslld xmm6, 15
        psrad xmm6, 31
        pxor xmm1, xmm6
        movdqa xmm6, xmm2
        pslld xmm6, 15
        psrad xmm6, 31
        pxor xmm2, xmm6
#else
        ; XMM6 = [u v] words, all ones in odd periods.
        movdqa xmm6, xmm1
        psrld xmm6, 16
        movdqa xmm0, xmm2
        pand xmm0, [highWords]
        por xmm6, xmm0
        psllw xmm6, 15
        psraw xmm6, 15
#endif
#endif
        ; XMM1 = [u v] 16-bit positions.
        pand xmm1, [lowWords]
        pslld xmm2, 16
        por xmm1, xmm2

#if PRECISION == HIGH
        ; XMM4 = [width height] words, XMM5 = level addresses, per pixel.
        movdqa xmm4, [ebx+96]
        movdqa xmm5, [ebx+112]
#else
        movdqa xmm4, [esp+256]
        movdqa xmm5, [esp+272]
#endif

#if FILTER == NEAREST
        ; XMM1 = the four texels.
        pmulhuw xmm1, xmm4
        pslld xmm4, 16
        por xmm4, [lowWordOnes]
        pmaddwd xmm1, xmm4
        pslld xmm1, 2
        paddd xmm1, xmm5
        movdqa [ebx], xmm1
#else
        ; XMM1 = [x0 y0], XMM2 = [x1 y1] texel indices around the position.
        movdqa xmm2, xmm1
        pmulhuw xmm1, xmm4
        pmullw xmm2, xmm4
        pxor xmm2, [signWords]
        movdqa xmm3, xmm2
        psraw xmm3, 15
        paddw xmm1, xmm3
#if FILTER == BILINEAR
        movdqa [ebx+144], xmm2
#endif
        movdqa xmm2, xmm1
        paddw xmm2, [wordOnes]
        movdqa xmm3, xmm4
        psubw xmm3, [wordOnes]
#if BORDER == WRAP
        pand xmm1, xmm3
        pand xmm2, xmm3
#elif BORDER == CLAMP
        pmaxsw xmm1, [zeroes]
        pminsw xmm2, xmm3
#else
        ; In odd periods index x becomes width - 1 - x; then the edge texel
        ; stands for its neighbour across the period boundary.
        pxor xmm1, xmm6
        pxor xmm2, xmm6
        pand xmm6, xmm4
        paddw xmm1, xmm6
        paddw xmm2, xmm6
        pxor xmm0, xmm0
        pmaxsw xmm1, xmm0
        pmaxsw xmm2, xmm0
        pminsw xmm1, xmm3
        pminsw xmm2, xmm3
#endif
        ; Texel addresses: level + x * 4 + y * width * 4.
        pslld xmm4, 16
        movdqa xmm0, xmm1
        pmaddwd xmm0, xmm4
        pmaddwd xmm4, xmm2
        pslld xmm0, 2
        pslld xmm4, 2
        paddd xmm0, xmm5
        paddd xmm4, xmm5
        pmaddwd xmm1, [lowWordFours]
        pmaddwd xmm2, [lowWordFours]
        movdqa xmm3, xmm1
        paddd xmm3, xmm0
        movdqa [ebx], xmm3
        paddd xmm0, xmm2
        movdqa [ebx+16], xmm0
        paddd xmm1, xmm4
        movdqa [ebx+32], xmm1
        paddd xmm2, xmm4
        movdqa [ebx+48], xmm2
#endif
        addps xmm7, [fours]
        mov edx, [ebx+224]
        ; The next pass's 1 / w (the reciprocal estimate and one Newton step)
        ; and mip levels, one pass ahead, into its buffer at EDX.
        movaps xmm0, [esp+48]
        mulps xmm0, xmm7
        addps xmm0, [esp+32]
        rcpps xmm3, xmm0
        mulps xmm0, xmm3
        mulps xmm0, xmm3
        addps xmm3, xmm3
        subps xmm3, xmm0
        movaps [edx+80], xmm3
#if PRECISION == HIGH
        ; Spans on one level keep the levels their buffers were given.
        jmp dword [esp+300]
slotLookup:
        ; The slot is the float exponent of trunc(m / w^2), less 127, held in
        ; the slots built (negative integers have the sign bit: the highest).
        ; The word operations leave the zero high words zero.
        movaps xmm0, [esp+208]
        mulps xmm0, xmm7
        addps xmm0, [esp+192]
        mulps xmm0, xmm3
        mulps xmm0, xmm3
        cvttps2dq xmm0, xmm0
        cvtdq2ps xmm0, xmm0
        psrld xmm0, 23
        psubusw xmm0, [exponentBias]
        pmaxsw xmm0, [esp+448]
        pminsw xmm0, [esp+464]
        ; Their [width height] words and level addresses from the slot table.
        movd eax, xmm0
        pshufd xmm1, xmm0, 55h
        movd ecx, xmm1
        movq xmm1, [esp+592+eax*8]
        movq xmm2, [esp+592+ecx*8]
        punpcklqdq xmm1, xmm2
        pshufd xmm2, xmm0, 0EEh
        movd eax, xmm2
        pshufd xmm2, xmm0, 0FFh
        movd ecx, xmm2
        movq xmm2, [esp+592+eax*8]
        movq xmm3, [esp+592+ecx*8]
        punpcklqdq xmm2, xmm3
        movaps xmm0, xmm1
        shufps xmm0, xmm2, 88h
        shufps xmm1, xmm2, 0DDh
        movdqa [edx+96], xmm0
        movdqa [edx+112], xmm1
levelsKept:
#endif
        mov ebx, edx
        dec dword [esp+296]
        jns addressPass
        jmp quadLoop

lastPass:
        ; One to three pixels left: stored one at a time.
        sub ebp, 4
        movdqa [esp+432], xmm1
        xor edx, edx
lastPixel:
        movzx eax, word [ebx+128+edx*2]
        xor eax, 8000h
        movzx ecx, word [esi+ebp*2]
        cmp eax, ecx
        cmovae eax, ecx
        mov [esi+ebp*2], ax
        mov ecx, [esp+432+edx*4]
        cmovae ecx, [edi+ebp*4]
        mov [edi+ebp*4], ecx
        inc edx
        inc ebp
        jnz lastPixel

finish:
        mov esp, [esp+288]
        pop edi
        pop esi
        pop ebx
        pop ebp
emptySpan:
        ret

        ALIGN 16
lanes:          DD 0.0
                DD 1.0
                DD 2.0
                DD 3.0
fours:          DD 4.0
                DD 4.0
                DD 4.0
                DD 4.0
ones:           DD 1.0
                DD 1.0
                DD 1.0
                DD 1.0
scale16:        DD 65536.0
                DD 65536.0
                DD 65536.0
                DD 65536.0
zeroes:         DD 0.0
                DD 0.0
                DD 0.0
                DD 0.0
colourUnit:     DD 256.0
                DD 256.0
                DD 256.0
                DD 256.0
depthLimit:     DD 65534.0
                DD 65534.0
                DD 65534.0
                DD 65534.0
coordinateLimit: DD 65535.0
                DD 65535.0
                DD 65535.0
                DD 65535.0
bias32768:      DD 32768
                DD 32768
                DD 32768
                DD 32768
signWords:      DD 80008000h
                DD 80008000h
                DD 80008000h
                DD 80008000h
lowWords:       DD 0FFFFh
                DD 0FFFFh
                DD 0FFFFh
                DD 0FFFFh
highWords:      DD 0FFFF0000h
                DD 0FFFF0000h
                DD 0FFFF0000h
                DD 0FFFF0000h
lowWordOnes:    DD 1
                DD 1
                DD 1
                DD 1
lowWordFours:   DD 4
                DD 4
                DD 4
                DD 4
wordOnes:       DD 10001h
                DD 10001h
                DD 10001h
                DD 10001h
exponentBias:   DD 007F007Fh
                DD 007F007Fh
                DD 007F007Fh
                DD 007F007Fh
coordinateScale: DD 65536.0
                DD 65536.0
                DD 8388608.0
                DD 8388608.0
lowerMargin:    DD 0.9990234375
upperMargin:    DD 1.0009765625
                DD 0.0
                DD 0.0
halfTexel:      DD 32768.0
                DD 32768.0
                DD 32768.0
                DD 32768.0
lightmapLimit:  DD 8323071.0
                DD 8323071.0
                DD 8323071.0
                DD 8323071.0
texelColumns:   DD 1FCh
                DD 1FCh
                DD 1FCh
                DD 1FCh
texelRows:      DD 0FE00h
                DD 0FE00h
                DD 0FE00h
                DD 0FE00h
powersOfTwo:    DW 1
                DW 2
                DW 4
                DW 8
                DW 16
                DW 32
                DW 64
                DW 128
                DW 256
                DW 512
                DW 1024
                DW 2048
                DW 4096
                DW 8192
                DW 16384
                DW 32768
