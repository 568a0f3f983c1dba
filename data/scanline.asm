; Scanline routines: fill the pixels lx <= x < rx of one row of one triangle.
;
; Compiled once per render state; FILTER, BORDER, SHADING and PRECISION select
; the variant, so the pixel loop carries no mode tests. Entered by a near call
; without arguments; EBX, ESI, EDI and EBP are saved, MMX state is released
; with EMMS, the x87 and SSE control words and the direction flag are never
; touched.
;
; Interpolation: every quantity at pixel lx + i is q + i * dq_dx, evaluated
; afresh per pixel from a float pixel counter (no accumulated stepping error).
; u, v, s, t are divided by w per pixel (exact DIVPS), giving the normalised
; texture and lightmap coordinates, which are scaled to 16.16 fixed point
; (1.0 = 65536 = the whole texture) and truncated.
;
; Depth: d = trunc(min(max(z, 0) * 65536, 65534)); a pixel is drawn when
; d < the stored entry (0xFFFF means empty), and then d is stored. The depth
; test selects between new and old values with CMOV, no branch.
;
; Mip level: the slot is the highest set bit of trunc(m / w^2) (the change of
; the texture coordinate per pixel in 16.16), limited to 15. HIGH chooses it
; per pixel; LOW chooses it once per span, at the span's middle pixel
; lx + (rx - lx - 1) / 2, and keeps it for the whole span.
;
; Filters, on the slot's level, texel (x, y) at level[y * width + x]:
;   NEAREST   the texel containing the coordinate;
;   BILINEAR  the four texels around the coordinate weighted by its distance
;             to their centres (16-bit fractions, 14-bit intermediate colour);
;   AVERAGE   the same four texels with equal weights (PAVGB of PAVGB), a box
;             filter over the bilinear footprint that needs no weights.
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

; Stack frame (16-byte aligned): [esp] the gradients [dz_dx dw_dx dm_dx 0],
; [esp+16] FLAT colour as four words (256 = 1.0), [esp+24] LOW's mip slot,
; [esp+28] the caller's ESP after the saved registers, [esp+32] the pixel's
; depth, [esp+40] GOURAUD colour as four words.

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
        sub esp, 48
        and esp, -16
        mov [esp+28], ecx

        ; EBP runs from lx - rx up to 0; EDI and ESI point at pixel rx.
        mov edi, [scanlineAddress]
        lea edi, [edi+edx*4]
        mov esi, [zBufferAddress]
        lea esi, [esi+edx*2]
        mov ebp, eax
        sub ebp, edx
        mov ebx, [texture]

        ; XMM4 = [u v s t], XMM5 = their gradients, XMM6 = [z w m 0],
        ; [esp] = its gradients, XMM7 = the pixel counter i.
        movaps xmm4, [u]
        movaps xmm5, [du_dx]
        movss xmm6, [z]
        movss xmm0, [w]
        unpcklps xmm6, xmm0
        movss xmm0, [m]
        movlhps xmm6, xmm0
        movss xmm3, [dz_dx]
        movss xmm0, [dw_dx]
        unpcklps xmm3, xmm0
        movss xmm0, [dm_dx]
        movlhps xmm3, xmm0
        movaps [esp], xmm3
        xorps xmm7, xmm7

#if PRECISION == LOW
        ; The mip slot of the middle pixel, for the whole span.
        mov ecx, edx
        sub ecx, eax
        dec ecx
        shr ecx, 1
        cvtsi2ss xmm1, ecx
        shufps xmm1, xmm1, 0
        mulps xmm1, xmm3
        addps xmm1, xmm6
        movaps xmm2, xmm1
        shufps xmm2, xmm2, 55h
        movhlps xmm3, xmm1
        mulss xmm2, xmm2
        divss xmm3, xmm2
        cvttss2si eax, xmm3
        or eax, 1
        bsr eax, eax
        mov ecx, 15
        cmp eax, ecx
        cmova eax, ecx
        mov [esp+24], eax
#endif

#if SHADING == FLAT
        ; c as four words, 0 .. 256.
        movaps xmm0, [c]
        maxps xmm0, [zeroes]
        minps xmm0, [ones]
        mulps xmm0, [scale256]
        cvttps2pi mm2, xmm0
        movhlps xmm0, xmm0
        cvttps2pi mm3, xmm0
        packssdw mm2, mm3
        movq [esp+16], mm2
#endif

        ; The first pixel's interpolated values. Each pass then computes the
        ; next pixel's ahead of its own texel fetches, so that the two overlap.
        movaps xmm1, [esp]
        mulps xmm1, xmm7
        addps xmm1, xmm6
        movaps xmm2, xmm1
        shufps xmm2, xmm2, 55h
        movaps xmm0, xmm5
        mulps xmm0, xmm7
        addps xmm0, xmm4
        divps xmm0, xmm2
        mulps xmm0, [scale16]
#if PRECISION == HIGH
        movhlps xmm3, xmm1
        mulss xmm2, xmm2
        divss xmm3, xmm2
#endif

pixelLoop:
        ; XMM0 = [u v s t] / w in 16.16, XMM1 = [z w m 0], XMM3 = m / w^2 (HIGH).
        ; MM0 = [U V] in 16.16, MM6 = [S T] in 16.16.
        cvttps2pi mm0, xmm0
#if SHADING == LIGHTMAP
        movhlps xmm0, xmm0
        cvttps2pi mm6, xmm0
#endif

        ; EAX = mip slot.
#if PRECISION == LOW
        mov eax, [esp+24]
#else
        cvttss2si eax, xmm3
        or eax, 1
        bsr eax, eax
        mov ecx, 15
        cmp eax, ecx
        cmova eax, ecx
#endif

        ; [esp+32] = depth of this pixel.
        maxss xmm1, [zeroes]
        mulss xmm1, [scale16]
        minss xmm1, [depthLimit]
        cvttss2si edx, xmm1
        mov [esp+32], edx

#if SHADING == GOURAUD
        ; [esp+40] = c + i * dc_dx as four words, 0 .. 256.
        movaps xmm0, [dc_dx]
        mulps xmm0, xmm7
        addps xmm0, [c]
        maxps xmm0, [zeroes]
        minps xmm0, [ones]
        mulps xmm0, [scale256]
        cvttps2pi mm2, xmm0
        movhlps xmm0, xmm0
        cvttps2pi mm3, xmm0
        packssdw mm2, mm3
        movq [esp+40], mm2
#endif

        addps xmm7, [ones]
        movaps xmm1, [esp]
        mulps xmm1, xmm7
        addps xmm1, xmm6
        movaps xmm2, xmm1
        shufps xmm2, xmm2, 55h
        movaps xmm0, xmm5
        mulps xmm0, xmm7
        addps xmm0, xmm4
        divps xmm0, xmm2
        mulps xmm0, [scale16]
#if PRECISION == HIGH
        movhlps xmm3, xmm1
        mulss xmm2, xmm2
        divss xmm3, xmm2
#endif

#if FILTER == NEAREST
        ; MM1 = u and MM2 = v as 16-bit positions inside the texture.
#if BORDER == CLAMP
        psubd mm0, [bias32768]
        packssdw mm0, mm0
        paddw mm0, [bias8000]
        pshufw mm1, mm0, 0
        pshufw mm2, mm0, 55h
#else
#if BORDER == MIRROR
        movq mm1, mm0
        pslld mm1, 15
        psrad mm1, 31
        pxor mm0, mm1
#endif
        pshufw mm1, mm0, 0
        pshufw mm2, mm0, 0AAh
#endif
        psrlw mm1, [ebx+344+eax*8]
        psrlw mm2, [ebx+472+eax*8]
        punpcklwd mm1, mm2
        ; [1 W 1 W] words: offset = x + y * W.
        movq mm3, [highWordOne]
        pslld mm3, [ebx+88+eax*8]
        por mm3, [lowWordOne]
        pmaddwd mm1, mm3
        movd ecx, mm1
        mov edx, [ebx+24+eax*4]
        movd mm1, [edx+ecx*4]
        ; MM1 = texel * 256 per channel.
        pxor mm2, mm2
        punpcklbw mm2, mm1
        movq mm1, mm2
#else
        ; MM1 = 16-bit positions of the four texels [x0 x1 x0 x1], MM2 = [y0 y0 y1 y1],
        ; MM3 = fraction of x, MM4 = fraction of y (16 bits, in every lane).
#if BORDER == MIRROR
        pshufw mm3, [ebx+600+eax*8], 40h
        psrad mm3, 16
        movq mm1, mm0
        punpckldq mm1, mm1
        paddd mm1, mm3
        pshufw mm3, [ebx+728+eax*8], 80h
        psrad mm3, 16
        punpckhdq mm0, mm0
        paddd mm0, mm3
        pshufw mm3, mm1, 0
        pshufw mm4, mm0, 0
        psllw mm3, [ebx+88+eax*8]
        psllw mm4, [ebx+216+eax*8]
        movq mm2, mm1
        pslld mm2, 15
        psrad mm2, 31
        pxor mm1, mm2
        movq mm2, mm0
        pslld mm2, 15
        psrad mm2, 31
        pxor mm0, mm2
        pshufw mm1, mm1, 88h
        pshufw mm2, mm0, 0A0h
#elif BORDER == CLAMP
        psubd mm0, [bias32768]
        packssdw mm0, mm0
        paddw mm0, [bias8000]
        pshufw mm1, mm0, 0
        pshufw mm2, mm0, 55h
        movq mm3, [ebx+600+eax*8]
        pand mm3, [oddWords]
        paddusw mm1, mm3
        psrlq mm3, 16
        psubusw mm1, mm3
        movq mm3, [ebx+728+eax*8]
        pand mm3, [highWords]
        paddusw mm2, mm3
        psrlq mm3, 32
        psubusw mm2, mm3
        movq mm3, mm1
        psllw mm3, [ebx+88+eax*8]
        movq mm4, mm2
        psllw mm4, [ebx+216+eax*8]
#else
        pshufw mm1, mm0, 0
        pshufw mm2, mm0, 0AAh
        paddw mm1, [ebx+600+eax*8]
        paddw mm2, [ebx+728+eax*8]
        movq mm3, mm1
        psllw mm3, [ebx+88+eax*8]
        movq mm4, mm2
        psllw mm4, [ebx+216+eax*8]
#endif
        psrlw mm1, [ebx+344+eax*8]
        psrlw mm2, [ebx+472+eax*8]
        movq mm5, mm1
        punpcklwd mm1, mm2
        punpckhwd mm5, mm2
        movq mm2, [highWordOne]
        pslld mm2, [ebx+88+eax*8]
        por mm2, [lowWordOne]
        pmaddwd mm1, mm2
        pmaddwd mm5, mm2
        mov eax, [ebx+24+eax*4]
        movd ecx, mm1
        psrlq mm1, 32
        movd edx, mm1
        movd mm1, [eax+ecx*4]
        movd mm2, [eax+edx*4]
        movd ecx, mm5
        psrlq mm5, 32
        movd edx, mm5
        movd mm5, [eax+ecx*4]
        movd mm7, [eax+edx*4]
#if FILTER == AVERAGE
        pavgb mm1, mm2
        pavgb mm5, mm7
        pavgb mm1, mm5
        pxor mm2, mm2
        punpcklbw mm2, mm1
        movq mm1, mm2
#else
        ; Texels as colour * 64 words; each lerp adds (b - a) * f, the
        ; difference doubled for the 15-bit fraction of PMULHW.
        psrlw mm3, 1
        psrlw mm4, 1
        pxor mm0, mm0
        punpcklbw mm1, mm0
        psllw mm1, 6
        punpcklbw mm2, mm0
        psllw mm2, 6
        punpcklbw mm5, mm0
        psllw mm5, 6
        punpcklbw mm7, mm0
        psllw mm7, 6
        psubw mm2, mm1
        paddw mm2, mm2
        pmulhw mm2, mm3
        paddw mm1, mm2
        psubw mm7, mm5
        paddw mm7, mm7
        pmulhw mm7, mm3
        paddw mm5, mm7
        psubw mm5, mm1
        paddw mm5, mm5
        pmulhw mm5, mm4
        paddw mm1, mm5
        psllw mm1, 2
#endif
#endif
        ; MM1 = texture colour * 256 per channel.

#if SHADING == LIGHTMAP
        ; Lightmap positions held inside 0 .. 65535, half a texel = 256.
        psubd mm6, [bias32768]
        packssdw mm6, mm6
        paddw mm6, [bias8000]
        pshufw mm2, mm6, 0
        pshufw mm5, mm6, 55h
        paddusw mm2, [lightmapHalfRight]
        psubusw mm2, [lightmapHalfLeft]
        paddusw mm5, [lightmapHalfDown]
        psubusw mm5, [lightmapHalfUp]
        movq mm3, mm2
        psllw mm3, 7
        psrlw mm3, 1
        movq mm4, mm5
        psllw mm4, 7
        psrlw mm4, 1
        psrlw mm2, 9
        psrlw mm5, 9
        psllw mm5, 7
        paddw mm2, mm5
        mov eax, [lightmapAddress]
        pextrw ecx, mm2, 0
        pextrw edx, mm2, 1
        movd mm0, [eax+ecx*4]
        movd mm5, [eax+edx*4]
        pextrw ecx, mm2, 2
        pextrw edx, mm2, 3
        movd mm6, [eax+ecx*4]
        movd mm7, [eax+edx*4]
        pxor mm2, mm2
        punpcklbw mm0, mm2
        psllw mm0, 6
        punpcklbw mm5, mm2
        psllw mm5, 6
        punpcklbw mm6, mm2
        psllw mm6, 6
        punpcklbw mm7, mm2
        psllw mm7, 6
        psubw mm5, mm0
        paddw mm5, mm5
        pmulhw mm5, mm3
        paddw mm0, mm5
        psubw mm7, mm6
        paddw mm7, mm7
        pmulhw mm7, mm3
        paddw mm6, mm7
        psubw mm6, mm0
        paddw mm6, mm6
        pmulhw mm6, mm4
        paddw mm0, mm6
        psllw mm0, 2
        ; texture * light / 128, saturated by the pack.
        pmulhuw mm1, mm0
        psrlw mm1, 7
#elif SHADING == FLAT
        ; texture * 256 times colour * 256, high half: texture * colour.
        pmulhuw mm1, [esp+16]
#elif SHADING == GOURAUD
        pmulhuw mm1, [esp+40]
#else
        psrlw mm1, 8
#endif
        packuswb mm1, mm1

        ; Keep the old depth and colour where the depth test fails.
        mov edx, [esp+32]
        movzx ecx, word [esi+ebp*2]
        cmp edx, ecx
        cmovae edx, ecx
        mov [esi+ebp*2], dx
        movd ecx, mm1
        cmovae ecx, [edi+ebp*4]
        mov [edi+ebp*4], ecx

        inc ebp
        jnz pixelLoop

        emms
        mov esp, [esp+28]
        pop edi
        pop esi
        pop ebx
        pop ebp
emptySpan:
        ret

        ALIGN 16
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
scale256:       DD 256.0
                DD 256.0
                DD 256.0
                DD 256.0
depthLimit:     DD 65534.0
                DD 0
bias32768:      DD 32768
                DD 32768
bias8000:       DD 80008000h
                DD 80008000h
highWordOne:    DD 10000h
                DD 10000h
lowWordOne:     DD 1
                DD 1
oddWords:       DD 0FFFF0000h
                DD 0FFFF0000h
highWords:      DD 0
                DD 0FFFFFFFFh
lightmapHalfRight: DD 01000000h
                DD 01000000h
lightmapHalfLeft: DD 100h
                DD 100h
lightmapHalfDown: DD 0
                DD 01000100h
lightmapHalfUp: DD 01000100h
                DD 0
