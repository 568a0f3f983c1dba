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
; With WRAP the texture's copies of each level do part of the work: AVERAGE
; reads its averaged copy, where texel (x0, y0) already is that mean of the
; four, and BILINEAR its paired copy, where one 8-byte read gives the texels
; x0 and x1 of a row.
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
;
; This clear source is expanded before it is stored: %define names an integer,
; %block ... %endblock holds lines that %insert copies with its arguments in
; place of the block's parameters.

; Stack frame (64-byte aligned), four floats per entry unless said otherwise.
; The pairs u v and s t are adjacent, so that WIDE_STAGES reads each pair as
; one 256-bit entry, and so are their gradients [du dv], [ds dt], four lanes
; each; WIDE_STAGES holds w twice, its gradient in eight lanes (see
; wideEntries).
%define FRAME_Z 0                 ; z * 65536
%define FRAME_W 16                ; w
; The gradients of z * 65536, w and (HIGH) m, one lane each.
%define FRAME_STEPS 48
%define FRAME_U 64                ; u * 65536
%define FRAME_V 80                ; v * 65536
%define FRAME_UV_STEPS 96
%define FRAME_S 128               ; s * 2^23
%define FRAME_T 144               ; t * 2^23
%define FRAME_ST_STEPS 160
%define FRAME_M 192               ; m
; FLAT: the colour as words, 256 = 1.0, for two pixels (WIDE: twice, for
; four); GOURAUD: c * 256, and dc_dx * 256 after it.
%define FRAME_COLOUR 224
%define FRAME_DCOLOUR 240
; The level entries of the pixels of the address pass (see LEVEL_SIZES): on
; one level (always with LOW) the span's, written once, else looked up in the
; slot table by the pass.
%define FRAME_LEVEL 256
; LOW: half a texel of that level in 16-bit positions, [32768 / width
; 32768 / height] words in every lane.
%define FRAME_SPAN_HALVES 320
; Dwords: the caller's ESP after the saved registers; the address passes due;
; HIGH: where the passes go for their levels.
%define FRAME_CALLER_ESP 336
%define FRAME_PASSES_DUE 340
%define FRAME_LEVEL_PATH 344
; u, v, s, t gradients scaled as their values, one lane each.
%define FRAME_GRADIENTS 352
%define FRAME_Z_STEPS 368
; WIDE: the pixel counters of the next address pass (WIDE_STAGES: twice; else
; in XMM7).
%define FRAME_COUNTERS 384
%define FRAME_W_STEPS 416
; HIGH: the lowest and the highest slot in the table, a dword in every lane.
%define FRAME_LOWEST_SLOT 448
%define FRAME_HIGHEST_SLOT 464
; The light of pixels 0, 1 and (BILINEAR) of pixels 2, 3 as words * 256.
%define FRAME_LIGHT_LOW 496
%define FRAME_LIGHT_HIGH 512
; WIDE keeps the light in a register; the two entries hold a row of four
; pixels' words instead while the bilinear filter of four texels needs every
; register.
%define FRAME_WIDE_ROW FRAME_LIGHT_LOW
; The lightmap address in every lane.
%define FRAME_LIGHTMAP 560
; HIGH: the slot table, per slot [width height] words and the level address
; (8 bytes each), for the slots the span can reach.
%define FRAME_SLOTS 592
; The four pass buffers; EBX points at one.
%define FRAME_PASSES 736
%define PASS_SHIFT 8
%define PASS_SIZE 256             ; 1 << PASS_SHIFT
%define PASSES_AHEAD 4
%define SECOND_PASS PASS_SIZE
%define THIRD_PASS 2 * PASS_SIZE
%define FOURTH_PASS 3 * PASS_SIZE
; Room for the buffers and for aligning ESP.
%define FRAME_BYTES FRAME_PASSES + PASSES_AHEAD * PASS_SIZE + 64

; A pass buffer, four lanes per entry:
; texel addresses of the four pixels: (x0, y0), (x1, y0), (x0, y1), (x1, y1)
; (with WRAP, AVERAGE uses the first and BILINEAR the first and the third);
%define PASS_TEXELS 0
%define PASS_TEXELS_X1Y0 16
%define PASS_TEXELS_X0Y1 32
%define PASS_TEXELS_X1Y1 48
; lightmap addresses of texel (x0, y0);
%define PASS_LIGHT_TEXELS 64
; depths as words less 8000h, and the next buffer of the ring (a dword);
%define PASS_DEPTHS 80
%define PASS_NEXT 88
; texture fractions, [x y] words;
%define PASS_FRACTIONS 96
; lightmap fractions and texel positions of pixels 0, 1 and of pixels 2, 3:
; [x y] fraction words, then [x0 y0] words, per pixel;
%define PASS_LIGHT_FRACTIONS 112
; GOURAUD colour words of pixels 0, 1 and of pixels 2, 3 (adjacent: WIDE
; reads both as one entry).
%define PASS_COLOURS_LOW 144
%define PASS_COLOURS_HIGH 160

; The level entries at FRAME_LEVEL, four lanes each: [width height] words,
; level addresses, [width - 1 height - 1] words (the masks of WRAP) and
; [1 width] words (the row steps of PMADDWD).
%define LEVEL_SIZES 0
%define LEVEL_ADDRESSES 16
%define LEVEL_MASKS 32
%define LEVEL_STRIDES 48

; The Texture record: per slot the level address (a dword) and the log2 of
; the level's width and height (8 bytes each).
%define TEXTURE_SLOT_LEVELS 24
%define TEXTURE_SLOT_LOG2_WIDTH 88
%define TEXTURE_SLOT_LOG2_HEIGHT 216
; Per slot four words each; the second of the first group is 32768 / width,
; the third of the second 32768 / height.
%define TEXTURE_SLOT_U_HALVES 600
%define TEXTURE_SLOT_V_HALVES 728
; Per slot the address of the level's averaged copy (a dword), where one
; texel is the AVERAGE of the four from it to its lower right, wrapping.
%define TEXTURE_SLOT_AVERAGED 856
; Per slot the address of the level's paired copy (a dword): two texels a
; texel, (x, y) and (x + 1, y), wrapping.
%define TEXTURE_SLOT_PAIRED 920
; Bytes from one lightmap row to the next: 128 texels.
%define LIGHTMAP_ROW 512

; The four lanes of a frame entry at four pixel counters: value + i * gradient,
; the gradient the LANE of the frame entry GRADIENTS.
%block atCounters(register, counters, value, gradients, lane)
        pshufd register, [esp+gradients], lane
        mulps register, counters
        addps register, [esp+value]
%endblock

; The same at the counters of the address pass.
%block atLanes(register, value, gradients, lane)
#if WIDE
%insert atCounters(register, [esp+FRAME_COUNTERS], value, gradients, lane)
#else
%insert atCounters(register, xmm7, value, gradients, lane)
#endif
%endblock

; u, v, s or t at the counters of the address pass times 1 / w in XMM0: the
; gradient is the LANE of FRAME_GRADIENTS.
%block overW(register, value, lane)
%insert atLanes(register, value, FRAME_GRADIENTS, lane)
        mulps register, xmm0
%endblock

; One lane of the scaled u, v, s, t in XMM0 broadcast into its frame entry.
%block splitLane(lane, value)
        pshufd xmm2, xmm0, lane
        movaps [esp+value], xmm2
%endblock

; WIDE_STAGES: two lanes of SOURCE, each in four lanes, as one 256-bit frame
; ENTRY: the lanes 0, 1 with UNPACK the low unpack of dwords, 2, 3 with the
; high one.
%block widePair(source, unpack, entry)
        unpack xmm2, source, source
        vpermq ymm2, ymm2, 50h
        vmovaps [esp+entry], ymm2
%endblock

; WIDE_STAGES: the frame entries of the wide address stage, from the shared
; variables, each written by one store (a load wider than the stores it
; overlaps would wait for them to leave the store queue): [u v] and [s t]
; and their gradients as pairs of halves, w and its gradient in both halves,
; z and its gradient.
%block wideEntries
        vmovaps xmm0, [u]
        vmulps xmm0, xmm0, [coordinateScale]
        vmovaps xmm1, [du_dx]
        vmulps xmm1, xmm1, [coordinateScale]
%insert widePair(xmm0, vpunpckldq, FRAME_U)
%insert widePair(xmm1, vpunpckldq, FRAME_UV_STEPS)
#if SHADING == LIGHTMAP
%insert widePair(xmm0, vpunpckhdq, FRAME_S)
%insert widePair(xmm1, vpunpckhdq, FRAME_ST_STEPS)
#endif
        vpbroadcastd ymm0, [w]
        vmovdqu [esp+FRAME_W], ymm0
        vpbroadcastd ymm0, [dw_dx]
        vmovdqa [esp+FRAME_W_STEPS], ymm0
        vpbroadcastd xmm0, [z]
        vmulps xmm0, xmm0, [scale16]
        vmovaps [esp+FRAME_Z], xmm0
        vpbroadcastd xmm0, [dz_dx]
        vmulps xmm0, xmm0, [scale16]
        vmovaps [esp+FRAME_Z_STEPS], xmm0
%endblock

; A shared float variable broadcast into a frame entry.
%block broadcast(variable, entry)
        movss xmm0, [variable]
        shufps xmm0, xmm0, 0
        movaps [esp+entry], xmm0
%endblock

; The same, scaled by 65536.
%block broadcastScaled(variable, entry)
        movss xmm0, [variable]
        mulss xmm0, [scale16]
        shufps xmm0, xmm0, 0
        movaps [esp+entry], xmm0
%endblock

; OPERATION with the address of the level of slot INDEX as the texels are
; read: with WRAP, AVERAGE reads the averaged copy, one texel a pixel, and
; BILINEAR the paired copy, one read a row.
%block levelOperand(operation, register, index)
#if FILTER == AVERAGE && BORDER == WRAP
        operation register, [ebx+TEXTURE_SLOT_AVERAGED+index*4]
#elif FILTER == BILINEAR && BORDER == WRAP
        operation register, [ebx+TEXTURE_SLOT_PAIRED+index*4]
#else
        operation register, [ebx+TEXTURE_SLOT_LEVELS+index*4]
#endif
%endblock

; The slot of a mip measure in 16.16: its highest set bit.
%block slotOf(slot, measure)
        cvttss2si slot, measure
        or slot, 1
        bsr slot, slot
%endblock

; XMM0 = the [width height] words of slot EAX's level in every lane: the
; bits log2 width and 16 + log2 height set.
%block levelSizes
        mov ecx, [ebx+TEXTURE_SLOT_LOG2_WIDTH+eax*8]
        xor edx, edx
        bts edx, ecx
        mov ecx, [ebx+TEXTURE_SLOT_LOG2_HEIGHT+eax*8]
        add ecx, 16
        bts edx, ecx
        movd xmm0, edx
        pshufd xmm0, xmm0, 0
%endblock

; MASKS and STRIDES = the masks and the row steps of the [width height] words
; in SIZES: [width - 1 height - 1] and [1 width].
%block levelSteps(sizes, masks, strides)
        movdqa masks, sizes
        psubw masks, [wordOnes]
        movdqa strides, sizes
        pslld strides, 16
        por strides, [lowWordOnes]
%endblock

; The level entries at FRAME_LEVEL from SIZES, ADDRESSES, MASKS, STRIDES.
%block storeLevel(sizes, addresses, masks, strides)
        movdqa [esp+FRAME_LEVEL+LEVEL_SIZES], sizes
        movdqa [esp+FRAME_LEVEL+LEVEL_ADDRESSES], addresses
        movdqa [esp+FRAME_LEVEL+LEVEL_MASKS], masks
        movdqa [esp+FRAME_LEVEL+LEVEL_STRIDES], strides
%endblock

; RESULT = 1 / w at the counters of the address pass (the reciprocal estimate
; and one Newton step); W is overwritten.
%block reciprocalW(result, w)
%insert atLanes(w, FRAME_W, FRAME_STEPS, 55h)
        rcpps result, w
        mulps w, result
        mulps w, result
        addps result, result
        subps result, w
%endblock

; The slot-table entries of slot EAX and of the slot in the low dword of
; SECOND side by side in PAIR; SPARE is overwritten.
%block twoSlots(second, pair, spare)
        movd ecx, second
        movq pair, [esp+FRAME_SLOTS+eax*8]
        movq spare, [esp+FRAME_SLOTS+ecx*8]
        punpcklqdq pair, spare
%endblock

; HIGH: the level entries of the address pass from the slot table, 1 / w in
; XMM0 (kept); XMM1, XMM6 and XMM7 are not touched. The slot is the float exponent of trunc(m / w^2), less 127, held in the
; slots built (negative integers have the sign bit: the highest). The word
; operations leave the zero high words zero.
%block lookUpLevels
%insert atLanes(xmm5, FRAME_M, FRAME_STEPS, 0AAh)
        mulps xmm5, xmm0
        mulps xmm5, xmm0
        cvttps2dq xmm5, xmm5
        cvtdq2ps xmm5, xmm5
        psrld xmm5, 23
        psubusw xmm5, [exponentBias]
        pmaxsw xmm5, [esp+FRAME_LOWEST_SLOT]
        pminsw xmm5, [esp+FRAME_HIGHEST_SLOT]
        ; Their [width height] words and level addresses from the slot table.
        movd eax, xmm5
        pshufd xmm2, xmm5, 55h
%insert twoSlots(xmm2, xmm2, xmm3)
        pshufd xmm3, xmm5, 0EEh
        movd eax, xmm3
        pshufd xmm3, xmm5, 0FFh
%insert twoSlots(xmm3, xmm3, xmm4)
        movaps xmm5, xmm2
        shufps xmm5, xmm3, 88h
        shufps xmm2, xmm3, 0DDh
%insert levelSteps(xmm5, xmm3, xmm4)
%insert storeLevel(xmm5, xmm2, xmm3, xmm4)
%endblock

; The texel addresses of the [x y] indices in XMM1, level + (x + y * width)
; * 4, into the pass buffer.
%block texelAddresses
        pmaddwd xmm1, [esp+FRAME_LEVEL+LEVEL_STRIDES]
        pslld xmm1, 2
        paddd xmm1, [esp+FRAME_LEVEL+LEVEL_ADDRESSES]
        movdqa [ebx+PASS_TEXELS], xmm1
%endblock

; RESULT = the texels of the four pixels at the addresses in the pass buffer;
; A, B and C are spare registers.
%block gatherTexels(addresses, result, a, b, c)
        mov eax, [ebx+addresses]
        mov ecx, [ebx+addresses+4]
        mov edx, [ebx+addresses+8]
        movd result, [eax]
        mov eax, [ebx+addresses+12]
        movd a, [ecx]
        movd b, [edx]
        movd c, [eax]
        punpckldq result, a
        punpckldq b, c
        punpcklqdq result, b
%endblock

; SUM = base + sum * weights - base * weights per word: a lerp of words.
%block lerp(sum, base, weights)
        pmulhuw sum, weights
        paddw sum, base
        pmulhuw base, weights
        psubw sum, base
%endblock

; XMM4 = x fractions, XMM5 = y fractions of two pixels per channel word.
%block fractionWords(fractions)
        movq xmm5, [ebx+fractions]
        punpcklwd xmm5, xmm5
        pshufd xmm4, xmm5, 0A0h
        pshufd xmm5, xmm5, 0F5h
%endblock

; One row of two pixels: SUM = the texel pairs (x0, x0 + 1) at EAX and ECX
; plus ROW, one 8-byte load each, blended across x (XMM4 the x fractions).
%block texelRow(row, sum)
        movq xmm1, [eax+row]
        movq sum, [ecx+row]
        punpckldq xmm1, sum
        pxor xmm0, xmm0
        punpcklbw xmm0, xmm1
        pxor sum, sum
        punpckhbw sum, xmm1
%insert lerp(sum, xmm0, xmm4)
%endblock

; XMM4 = x fractions, XMM5 = y fractions of the two pixels of one lightmap
; fraction entry ([x y] and two more words per pixel) per channel word.
%block lightFractionWords(fractions)
        pshuflw xmm4, [ebx+fractions], 0
        pshufhw xmm4, xmm4, 0
        pshuflw xmm5, [ebx+fractions], 55h
        pshufhw xmm5, xmm5, 55h
%endblock

; XMM3 = the light of two pixels, HALF bytes into the pass buffer's lightmap
; entries: rows y0 and y0 + 1 blended across y.
%block lightPair(half)
%insert lightFractionWords(PASS_LIGHT_FRACTIONS+half+half)
        mov eax, [ebx+PASS_LIGHT_TEXELS+half]
        mov ecx, [ebx+PASS_LIGHT_TEXELS+half+4]
%insert texelRow(0, xmm2)
%insert texelRow(LIGHTMAP_ROW, xmm3)
%insert lerp(xmm3, xmm2, xmm5)
#if ALPHATEST != ALPHA_ALL
        ; The alpha test reads the texture's alpha: the light leaves it as it is.
        pand xmm3, [lightColourWords]
        por xmm3, [lightAlphaUnit]
#endif
%endblock

; COLOURS, texture words (colour * 256) of two pixels, shaded to colour words:
; LIGHT is their light (a register or a frame entry), GOURAUD their pass
; entry of colours.
%block shade(colours, light, gouraud)
#if SHADING == LIGHTMAP
        ; texture * light / 128, saturated by the pack
        pmulhuw colours, light
        psrlw colours, 7
#elif SHADING == FLAT
        pmulhuw colours, [esp+FRAME_COLOUR]
#elif SHADING == GOURAUD
        pmulhuw colours, [ebx+gouraud]
#else
        psrlw colours, 8
#endif
%endblock

; OUT = the texels at the pass buffer's ADDRESSES for two pixels, unpacked
; into the high bytes of words (colour * 256); A and B are spare.
%block texelPair(addresses, a, b, out)
        mov eax, [ebx+addresses]
        mov ecx, [ebx+addresses+4]
        movd a, [eax]
        movd b, [ecx]
        punpckldq a, b
        pxor out, out
        punpcklbw out, a
%endblock

; LOW = the four TEXELS as colour * 256 words, shaded, packed again (XMM2
; is overwritten, XMM3 is the light of pixels 2 and 3).
%block shadeTexels(low, texels)
        pxor low, low
        punpcklbw low, texels
        pxor xmm2, xmm2
        punpckhbw xmm2, texels
%insert shade(low, [esp+FRAME_LIGHT_LOW], PASS_COLOURS_LOW)
%insert shade(xmm2, xmm3, PASS_COLOURS_HIGH)
        packuswb low, xmm2
%endblock

; OUT (XMM3 or XMM6) = the bilinear texture of two pixels, HALF bytes into
; the pass buffer's entries, shaded (LIGHT and GOURAUD as for shade).
%block bilinearPair(half, light, gouraud, out)
%insert fractionWords(PASS_FRACTIONS+half)
#if BORDER == WRAP
        ; Rows y0 and y1 of the paired level, both texels of a row at once.
        mov eax, [ebx+PASS_TEXELS+half]
        mov ecx, [ebx+PASS_TEXELS+half+4]
%insert texelRow(0, xmm2)
        mov eax, [ebx+PASS_TEXELS_X0Y1+half]
        mov ecx, [ebx+PASS_TEXELS_X0Y1+half+4]
%insert texelRow(0, out)
%insert lerp(out, xmm2, xmm5)
#else
%insert texelPair(PASS_TEXELS+half, xmm1, xmm2, xmm0)
%insert texelPair(PASS_TEXELS_X1Y0+half, xmm2, xmm3, xmm1)
%insert lerp(xmm1, xmm0, xmm4)
%insert texelPair(PASS_TEXELS_X0Y1+half, xmm2, xmm3, xmm0)
%insert texelPair(PASS_TEXELS_X1Y1+half, xmm2, xmm3, out)
%insert lerp(out, xmm0, xmm4)
%insert lerp(out, xmm1, xmm5)
#endif
%insert shade(out, light, gouraud)
%endblock

; WIDE_STAGES: the fetch stage and the tail of the commonest states in the
; 256-bit registers, four pixels at once: pixels 0, 1 in the low half of a
; register, 2, 3 in the high half, each half laid out as the two-pixel
; registers above, so that every word sees the same arithmetic. YMM7 is zero.
; Their passes are VEX code throughout (the address stage too, see
; wideCoordinates); VZEROUPPER comes before the SSE code that is left: the
; slot look-up, the last pass, and the caller's.

; ROW (YMM) = the texel pairs at the four dwords of the pass buffer at
; ADDRESSES, plus OFFSET, interleaved by dwords per half as texelRow has
; them; ROWX is ROW's low half, A, B spare XMM registers.
%block widePairs(addresses, offset, row, rowx, a, b)
        mov eax, [ebx+addresses]
        mov ecx, [ebx+addresses+4]
        mov edx, [ebx+addresses+8]
        vmovq rowx, [eax+offset]
        vmovq a, [ecx+offset]
        mov eax, [ebx+addresses+12]
        vpunpckldq rowx, rowx, a
        vmovq a, [edx+offset]
        vmovq b, [eax+offset]
        vpunpckldq a, a, b
        vinserti128 row, row, a, 1
%endblock

; SUM = base + sum * weights - base * weights per word (BASE overwritten).
%block wideLerp(sum, base, weights)
        vpmulhuw sum, sum, weights
        vpaddw sum, sum, base
        vpmulhuw base, base, weights
        vpsubw sum, sum, base
%endblock

; ROW = the texel pairs in ROW blended across x, per pixel (WEIGHTS the x
; fractions); BASE is overwritten.
%block wideLerpRow(row, base, weights)
        vpunpcklbw base, ymm7, row
        vpunpckhbw row, ymm7, row
%insert wideLerp(row, base, weights)
%endblock

; YMM6 = the light of the four pixels: rows y0 and y0 + 1 of the lightmap
; blended across x, then across y.
%block wideLight
        vpshuflw ymm4, [ebx+PASS_LIGHT_FRACTIONS], 0
        vpshufhw ymm4, ymm4, 0
        vpshuflw ymm5, [ebx+PASS_LIGHT_FRACTIONS], 55h
        vpshufhw ymm5, ymm5, 55h
        ; YMM0 = row y0, YMM6 = row y0 + 1, as widePairs gives them (each
        ; pixel's lightmap address read once for both rows).
        mov eax, [ebx+PASS_LIGHT_TEXELS]
        mov ecx, [ebx+PASS_LIGHT_TEXELS+4]
        vmovq xmm0, [eax]
        vmovq xmm1, [ecx]
        vmovq xmm6, [eax+LIGHTMAP_ROW]
        vmovq xmm3, [ecx+LIGHTMAP_ROW]
        mov eax, [ebx+PASS_LIGHT_TEXELS+8]
        mov ecx, [ebx+PASS_LIGHT_TEXELS+12]
        vpunpckldq xmm0, xmm0, xmm1
        vpunpckldq xmm6, xmm6, xmm3
        vmovq xmm1, [eax]
        vmovq xmm3, [ecx]
        vpunpckldq xmm1, xmm1, xmm3
        vinserti128 ymm0, ymm0, xmm1, 1
        vmovq xmm1, [eax+LIGHTMAP_ROW]
        vmovq xmm3, [ecx+LIGHTMAP_ROW]
        vpunpckldq xmm1, xmm1, xmm3
        vinserti128 ymm6, ymm6, xmm1, 1
%insert wideLerpRow(ymm0, ymm1, ymm4)
%insert wideLerpRow(ymm6, ymm1, ymm4)
%insert wideLerp(ymm6, ymm0, ymm5)
#if ALPHATEST != ALPHA_ALL
        ; The alpha test reads the texture's alpha: the light leaves it as it is.
        vpand ymm6, ymm6, [wideLightColourWords]
        vpor ymm6, ymm6, [wideLightAlphaUnit]
#endif
%endblock

; YMM4 = x fractions, YMM5 = y fractions of the four pixels per channel word:
; pixels 0, 1 in the low half, 2, 3 in the high half (the entry after theirs
; is read, not used).
%block wideFractionWords
        vpermq ymm5, [ebx+PASS_FRACTIONS], 10h
        vpunpcklwd ymm5, ymm5, ymm5
        vpshufd ymm4, ymm5, 0A0h
        vpshufd ymm5, ymm5, 0F5h
%endblock

; OUT (YMM3) = the bilinear texture of the four pixels from the paired level,
; rows y0 and y1 blended across x, then across y.
%block wideBilinear
%insert wideFractionWords
%insert widePairs(PASS_TEXELS, 0, ymm0, xmm0, xmm1, xmm2)
%insert widePairs(PASS_TEXELS_X0Y1, 0, ymm3, xmm3, xmm1, xmm2)
%insert wideLerpRow(ymm0, ymm1, ymm4)
%insert wideLerpRow(ymm3, ymm1, ymm4)
%insert wideLerp(ymm3, ymm0, ymm5)
%endblock

; OUT = the texels at the four dwords of the pass buffer at ADDRESSES; A
; and B are spare registers.
%block wideGather(addresses, out, a, b)
        mov eax, [ebx+addresses]
        mov ecx, [ebx+addresses+4]
        mov edx, [ebx+addresses+8]
        vmovd out, [eax]
        vmovd a, [ecx]
        mov eax, [ebx+addresses+12]
        vpunpckldq out, out, a
        vmovd a, [edx]
        vmovd b, [eax]
        vpunpckldq a, a, b
        vpunpcklqdq out, out, a
%endblock

; OUT (YMM) = the four texels in its low half OUTX as words * 256, pixels 0,
; 1 in the low half, 2, 3 in the high half.
%block wideWords(out, outx)
        vpermq out, out, 10h
        vpunpcklbw out, ymm7, out
%endblock

; OUT (YMM, OUTX its low half) = the texels at the four dwords of the pass
; buffer at ADDRESSES as words * 256; A and B are spare XMM registers.
%block wideTexelWords(addresses, out, outx, a, b)
%insert wideGather(addresses, outx, a, b)
%insert wideWords(out, outx)
%endblock

; YMM3 = the mean of the four texels of each pixel (see the SSE2 code) as
; words * 256 (AVERAGE without WRAP).
%block wideAveragedTexels
%insert wideGather(PASS_TEXELS, xmm0, xmm1, xmm2)
%insert wideGather(PASS_TEXELS_X1Y0, xmm3, xmm1, xmm2)
        vpavgb xmm0, xmm0, xmm3
%insert wideGather(PASS_TEXELS_X0Y1, xmm3, xmm1, xmm2)
%insert wideGather(PASS_TEXELS_X1Y1, xmm4, xmm1, xmm2)
        vpavgb xmm3, xmm3, xmm4
        vpavgb xmm3, xmm3, xmm0
%insert wideWords(ymm3, xmm3)
%endblock

; YMM3 = the texels of the four pixels at the pass buffer's first addresses
; as words * 256.
%block wideTexels
%insert wideTexelWords(PASS_TEXELS, ymm3, xmm3, xmm1, xmm2)
%endblock

; YMM3 = the bilinear texture of the four pixels from their four texels
; (addressing other than WRAP): texels x0 and x1 blended across x in rows
; y0 and y1, then across y. Row y0 waits in the frame meanwhile.
%block wideBilinearTexels
%insert wideFractionWords
%insert wideTexelWords(PASS_TEXELS, ymm0, xmm0, xmm1, xmm2)
%insert wideTexelWords(PASS_TEXELS_X1Y0, ymm1, xmm1, xmm2, xmm3)
%insert wideLerp(ymm1, ymm0, ymm4)
        vmovdqu [esp+FRAME_WIDE_ROW], ymm1
%insert wideTexelWords(PASS_TEXELS_X0Y1, ymm0, xmm0, xmm1, xmm2)
%insert wideTexelWords(PASS_TEXELS_X1Y1, ymm3, xmm3, xmm1, xmm2)
%insert wideLerp(ymm3, ymm0, ymm4)
        vmovdqu ymm1, [esp+FRAME_WIDE_ROW]
%insert wideLerp(ymm3, ymm1, ymm5)
%endblock

; YMM3 = the shaded words of the four pixels (colour channels, saturated only
; when packed).
%block wideFetch
#if SHADING == LIGHTMAP
%insert wideLight
#endif
#if FILTER == BILINEAR && BORDER == WRAP
%insert wideBilinear
#elif FILTER == BILINEAR
%insert wideBilinearTexels
#elif FILTER == AVERAGE && BORDER != WRAP
%insert wideAveragedTexels
#else
%insert wideTexels
#endif
#if SHADING == LIGHTMAP
        ; texture * light / 128, saturated by the pack
        vpmulhuw ymm3, ymm3, ymm6
        vpsrlw ymm3, ymm3, 7
#elif SHADING == FLAT
        vpmulhuw ymm3, ymm3, [esp+FRAME_COLOUR]
#elif SHADING == GOURAUD
        vpmulhuw ymm3, ymm3, [ebx+PASS_COLOURS_LOW]
#else
        vpsrlw ymm3, ymm3, 8
#endif
%endblock

; XMM1 = the colours of the shaded words in YMM3, packed (XMM0 is overwritten).
%block widePack
        vextracti128 xmm0, ymm3, 1
        vpackuswb xmm1, xmm3, xmm0
%endblock

; XMM6 = all ones in the dwords of the pixels whose depth (and alpha) pass, as
; passMask has it; with DEPTHWRITE the depths to keep are stored at DEPTHS.
; The alpha test leaves the packed source colours in XMM1; XMM0, XMM4 and
; XMM5 are overwritten. (Only the low four words of a depth entry count.)
%block wideMask(depths)
        vmovq xmm5, depths
        vpxor xmm5, xmm5, [signWords]
#if DEPTHTEST == DEPTH_EQUAL
        vpcmpeqw xmm6, xmm5, [ebx+PASS_DEPTHS]
#else
        vpcmpgtw xmm6, xmm5, [ebx+PASS_DEPTHS]
#endif
#if ALPHATEST != ALPHA_ALL
%insert widePack
        vpsrld xmm4, xmm1, 24
#if ALPHATEST == ALPHA_GT0
        vpcmpgtd xmm4, xmm4, [zeroes]
#elif ALPHATEST == ALPHA_GE128
        vpcmpgtd xmm4, xmm4, [alpha127]
#else
        vmovdqa xmm0, [alpha128]
        vpcmpgtd xmm4, xmm0, xmm4
#endif
        vpackssdw xmm4, xmm4, xmm4
        vpand xmm6, xmm6, xmm4
#endif
#if DEPTHWRITE
#if DEPTHTEST == DEPTH_LESS && ALPHATEST == ALPHA_ALL
        vpminsw xmm5, xmm5, [ebx+PASS_DEPTHS]
#else
        ; old ^ ((old ^ new) & passed)
        vpxor xmm0, xmm5, [ebx+PASS_DEPTHS]
        vpand xmm0, xmm0, xmm6
        vpxor xmm5, xmm5, xmm0
#endif
        vpxor xmm5, xmm5, [signWords]
        vmovq depths, xmm5
#endif
        vpunpcklwd xmm6, xmm6, xmm6
%endblock

; X = the nearest integer to X / 255 per word (see byTwoFiftyFive).
%block wideByTwoFiftyFive(x)
        vpaddw x, x, [words128]
        vpmulhuw x, x, [words257]
%endblock

; XMM1 = the source in YMM3 (or, packed, in XMM1 after the alpha test)
; combined with the destination's colours in XMM2, as blendColours does;
; YMM0, YMM4 and YMM5 are overwritten.
%block wideBlend
#if BLEND == BLEND_OPAQUE || BLEND == BLEND_ADD
#if ALPHATEST == ALPHA_ALL
%insert widePack
#endif
#if BLEND == BLEND_ADD
        vpaddusb xmm1, xmm1, xmm2
#endif
#else
        ; YMM4 = the destination's words, pixels 0, 1 in the low half.
        vpermq ymm4, ymm2, 10h
        vpunpcklbw ymm4, ymm4, ymm7
#if SHADING == LIGHTMAP
        ; The doubled light can take a channel past 255 (never past 510),
        ; where the two-pixel code saturates it by packing.
        vpminsw ymm3, ymm3, [words255]
#endif
#if BLEND == BLEND_MULTIPLY
        ; s * d / 255, rounded
        vpmullw ymm3, ymm3, ymm4
%insert wideByTwoFiftyFive(ymm3)
#else
        ; The source alpha in every word of its pixel; 255 - a is a xor 255.
        vpshuflw ymm5, ymm3, 0FFh
        vpshufhw ymm5, ymm5, 0FFh
        vpxor ymm0, ymm5, [words255]
#if BLEND == BLEND_ALPHA
        ; (s * a + d * (255 - a)) / 255, rounded
        vpmullw ymm3, ymm3, ymm5
        vpmullw ymm4, ymm4, ymm0
        vpaddw ymm3, ymm3, ymm4
%insert wideByTwoFiftyFive(ymm3)
#else
        ; s + d * (255 - a) / 255, saturated by the pack
        vpmullw ymm4, ymm4, ymm0
%insert wideByTwoFiftyFive(ymm4)
        vpaddw ymm3, ymm3, ymm4
#endif
#endif
%insert widePack
#endif
%endblock

; The tail of a pass in the VEX registers, from the shaded words of the four
; pixels in YMM3 (see wideFetch) to the stores at DEPTHS and COLOURS, with
; the same arithmetic per word as storePass. YMM7 stays zero.
%block wideStorePass(depths, colours)
%insert wideMask(depths)
        vmovdqu xmm2, colours
%insert wideBlend
        ; Where the mask XMM6 is clear, the old colour.
        vpblendvb xmm1, xmm2, xmm1, xmm6
        vmovdqu colours, xmm1
%endblock

; GOURAUD: the colour of the pixel in one lane of the counters, c + i * dc_dx.
%block colourAt(register, lane)
#if WIDE
        pshufd register, [esp+FRAME_COUNTERS], lane
#else
        pshufd register, xmm7, lane
#endif
        mulps register, [esp+FRAME_DCOLOUR]
        addps register, [esp+FRAME_COLOUR]
%endblock

; GOURAUD: the colour words of the four pixels of the address pass, 256 = 1.0,
; into the pass buffer.
%block gouraudColours
        ; Colour words of each pixel, 256 = 1.0.
%insert colourAt(xmm0, 0)
%insert colourAt(xmm1, 55h)
%insert colourAt(xmm2, 0AAh)
%insert colourAt(xmm3, 0FFh)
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
        movdqa [ebx+PASS_COLOURS_LOW], xmm0
        movdqa [ebx+PASS_COLOURS_HIGH], xmm2
%endblock

; WIDE_STAGES: the floating-point part of the address stage on the pairs s t
; and u v: each half of a 256-bit register holds one of them for the four
; pixels and sees exactly the operations of the SSE2 code above; w and 1 / w
; fill both halves, so that the pairs take 1 / w without a crossing of the
; halves. The depths and the lightmap entries go to the pass buffer; XMM0 =
; 1 / w, XMM1 = the [u v] 16-bit positions, MIRROR: XMM6 = the [u v] words,
; all ones in odd periods (see the SSE2 code). YMM7 is not touched.
%block wideCoordinates
        vmovaps ymm6, [esp+FRAME_COUNTERS]
        ; YMM3 = w in both halves, XMM5 = z.
        vmulps ymm3, ymm6, [esp+FRAME_W_STEPS]
        vaddps ymm3, ymm3, [esp+FRAME_W]
        vmulps xmm5, xmm6, [esp+FRAME_Z_STEPS]
        vaddps xmm5, xmm5, [esp+FRAME_Z]
        ; YMM0 = 1 / w in both halves (see reciprocalW).
        vrcpps ymm0, ymm3
        vmulps ymm3, ymm3, ymm0
        vmulps ymm3, ymm3, ymm0
        vaddps ymm0, ymm0, ymm0
        vsubps ymm0, ymm0, ymm3
        ; Depths, biased for signed comparison.
        vmaxps xmm5, xmm5, [zeroes]
        vminps xmm5, xmm5, [depthLimit]
        vcvttps2dq xmm5, xmm5
        vpsubd xmm5, xmm5, [bias32768]
        vpackssdw xmm5, xmm5, xmm5
        vmovq [ebx+PASS_DEPTHS], xmm5
#if SHADING == LIGHTMAP
        ; The lightmap entries as the SSE2 code has them.
        vmulps ymm1, ymm6, [esp+FRAME_ST_STEPS]
        vaddps ymm1, ymm1, [esp+FRAME_S]
        vmulps ymm1, ymm1, ymm0
        vsubps ymm1, ymm1, [halfTexel]
        vmaxps ymm1, ymm1, [zeroes]
        vminps ymm1, ymm1, [lightmapLimit]
        vcvttps2dq ymm1, ymm1
        vextracti128 xmm2, ymm1, 1
        vpunpcklwd xmm3, xmm1, xmm2
        vpunpckhwd xmm1, xmm1, xmm2
        ; One store for the fetch's one load of both halves.
        vinserti128 ymm5, ymm3, xmm1, 1
        vmovdqu [ebx+PASS_LIGHT_FRACTIONS], ymm5
        vshufps xmm3, xmm3, xmm1, 0DDh
        vpmaddwd xmm3, xmm3, [lightmapStrides]
        vpaddd xmm3, xmm3, [esp+FRAME_LIGHTMAP]
        vmovdqa [ebx+PASS_LIGHT_TEXELS], xmm3
#endif
        ; XMM1 = u, XMM2 = v in 16.16.
        vmulps ymm1, ymm6, [esp+FRAME_UV_STEPS]
        vaddps ymm1, ymm1, [esp+FRAME_U]
        vmulps ymm1, ymm1, ymm0
#if BORDER == CLAMP
        vmaxps ymm1, ymm1, [zeroes]
        vminps ymm1, ymm1, [coordinateLimit]
#endif
        vcvttps2dq ymm1, ymm1
        vextracti128 xmm2, ymm1, 1
#if BORDER == MIRROR && FILTER == NEAREST
        vpslld xmm6, xmm1, 15
        vpsrad xmm6, xmm6, 31
        vpxor xmm1, xmm1, xmm6
        vpslld xmm6, xmm2, 15
        vpsrad xmm6, xmm6, 31
        vpxor xmm2, xmm2, xmm6
#elif BORDER == MIRROR
        vpsrld xmm6, xmm1, 16
        vpand xmm3, xmm2, [highWords]
        vpor xmm6, xmm6, xmm3
        vpsllw xmm6, xmm6, 15
        vpsraw xmm6, xmm6, 15
#endif
        vpand xmm1, xmm1, [lowWords]
        vpslld xmm2, xmm2, 16
        vpor xmm1, xmm1, xmm2
%endblock

; WIDE_STAGES: the colour words of the four pixels (see gouraudColours), the
; pixels 0 and 2 in YMM0, 1 and 3 in YMM1, so that one pack puts the entries
; of the pixels 0, 1 and 2, 3 side by side, for one store.
%block wideColourAt(register, lane)
        vpshufd register, [esp+FRAME_COUNTERS], lane
        vmulps register, register, [esp+FRAME_DCOLOUR]
        vaddps register, register, [esp+FRAME_COLOUR]
%endblock

%block wideGouraudColours
%insert wideColourAt(xmm0, 0)
%insert wideColourAt(xmm2, 0AAh)
%insert wideColourAt(xmm1, 55h)
%insert wideColourAt(xmm3, 0FFh)
        vinserti128 ymm0, ymm0, xmm2, 1
        vinserti128 ymm1, ymm1, xmm3, 1
        vmaxps ymm0, ymm0, [zeroes]
        vmaxps ymm1, ymm1, [zeroes]
        vminps ymm0, ymm0, [colourUnit]
        vminps ymm1, ymm1, [colourUnit]
        vcvttps2dq ymm0, ymm0
        vcvttps2dq ymm1, ymm1
        vpackssdw ymm0, ymm0, ymm1
        vmovdqu [ebx+PASS_COLOURS_LOW], ymm0
%endblock

; WIDE_STAGES: the texel addresses of the [x y] indices in INDICES (see
; texelAddresses), into the pass buffer.
%block wideTexelAddresses(indices)
        vpmaddwd indices, indices, [esp+FRAME_LEVEL+LEVEL_STRIDES]
        vpslld indices, indices, 2
        vpaddd indices, indices, [esp+FRAME_LEVEL+LEVEL_ADDRESSES]
        vmovdqa [ebx+PASS_TEXELS], indices
%endblock

; WIDE_STAGES: the integer part of the address stage from the [u v] positions
; in XMM1 (and, MIRROR, the odd periods in XMM6), in VEX instructions, each
; the operation of the SSE2 code (see there).
%block wideTexelIndices
#if FILTER == NEAREST
        vpmulhuw xmm1, xmm1, [esp+FRAME_LEVEL+LEVEL_SIZES]
%insert wideTexelAddresses(xmm1)
#elif FILTER == AVERAGE && BORDER == WRAP && PRECISION == LOW
        vpsubw xmm1, xmm1, [esp+FRAME_SPAN_HALVES]
        vpmulhuw xmm1, xmm1, [esp+FRAME_LEVEL+LEVEL_SIZES]
%insert wideTexelAddresses(xmm1)
#else
        ; XMM1 = [x0 y0] texel indices, XMM2 = the fractions.
        vpmullw xmm2, xmm1, [esp+FRAME_LEVEL+LEVEL_SIZES]
        vpmulhuw xmm1, xmm1, [esp+FRAME_LEVEL+LEVEL_SIZES]
        vpxor xmm2, xmm2, [signWords]
        vpsraw xmm3, xmm2, 15
        vpaddw xmm1, xmm1, xmm3
#if FILTER == AVERAGE && BORDER == WRAP
        vpand xmm1, xmm1, [esp+FRAME_LEVEL+LEVEL_MASKS]
%insert wideTexelAddresses(xmm1)
#else
#if FILTER == BILINEAR
        vmovdqa [ebx+PASS_FRACTIONS], xmm2
#endif
#if BORDER == WRAP
        ; The paired level's rows y0 and y1.
        vpaddw xmm2, xmm1, [highWordOnes]
        vpand xmm1, xmm1, [esp+FRAME_LEVEL+LEVEL_MASKS]
        vpand xmm2, xmm2, [esp+FRAME_LEVEL+LEVEL_MASKS]
        vpmaddwd xmm1, xmm1, [esp+FRAME_LEVEL+LEVEL_STRIDES]
        vpmaddwd xmm2, xmm2, [esp+FRAME_LEVEL+LEVEL_STRIDES]
        vpslld xmm1, xmm1, 3
        vpslld xmm2, xmm2, 3
        vpaddd xmm1, xmm1, [esp+FRAME_LEVEL+LEVEL_ADDRESSES]
        vpaddd xmm2, xmm2, [esp+FRAME_LEVEL+LEVEL_ADDRESSES]
        vmovdqa [ebx+PASS_TEXELS], xmm1
        vmovdqa [ebx+PASS_TEXELS_X0Y1], xmm2
#else
        ; XMM2 = [x1 y1], both held in the level; XMM4 = [width height].
        vpaddw xmm2, xmm1, [wordOnes]
        vmovdqa xmm3, [esp+FRAME_LEVEL+LEVEL_MASKS]
        vmovdqa xmm4, [esp+FRAME_LEVEL+LEVEL_SIZES]
#if BORDER == CLAMP
        vpmaxsw xmm1, xmm1, [zeroes]
        vpminsw xmm2, xmm2, xmm3
#else
        vpxor xmm1, xmm1, xmm6
        vpxor xmm2, xmm2, xmm6
        vpand xmm6, xmm6, xmm4
        vpaddw xmm1, xmm1, xmm6
        vpaddw xmm2, xmm2, xmm6
        vpmaxsw xmm1, xmm1, xmm7
        vpmaxsw xmm2, xmm2, xmm7
        vpminsw xmm1, xmm1, xmm3
        vpminsw xmm2, xmm2, xmm3
#endif
        ; The four texel addresses from the rows' y * width * 4 and the
        ; columns' x * 4.
        vmovdqa xmm5, [esp+FRAME_LEVEL+LEVEL_ADDRESSES]
        vpslld xmm4, xmm4, 16
        vpmaddwd xmm0, xmm1, xmm4
        vpmaddwd xmm4, xmm4, xmm2
        vpslld xmm0, xmm0, 2
        vpslld xmm4, xmm4, 2
        vpaddd xmm0, xmm0, xmm5
        vpaddd xmm4, xmm4, xmm5
        vpmaddwd xmm1, xmm1, [lowWordFours]
        vpmaddwd xmm2, xmm2, [lowWordFours]
        vpaddd xmm3, xmm1, xmm0
        vmovdqa [ebx+PASS_TEXELS], xmm3
        vpaddd xmm0, xmm0, xmm2
        vmovdqa [ebx+PASS_TEXELS_X1Y0], xmm0
        vpaddd xmm1, xmm1, xmm4
        vmovdqa [ebx+PASS_TEXELS_X0Y1], xmm1
        vpaddd xmm2, xmm2, xmm4
        vmovdqa [ebx+PASS_TEXELS_X1Y1], xmm2
#endif
#endif
#endif
%endblock

; MIRROR, NEAREST: in odd periods the 16-bit position inverted.
%block mirrorPosition(position)
        movdqa xmm6, position
        pslld xmm6, 15
        psrad xmm6, 31
        pxor position, xmm6
%endblock

; A constant in all four lanes.
%block fourLanes(value)
        DD value
        DD value
        DD value
        DD value
%endblock

; X = the nearest integer to X / 255 per word, for X up to 65025: with
; t = X + 128, (t + t / 256) / 256, which is t * 257 / 65536 (t * 257 is
; 65536 (t / 256) + 256 (t / 256 + t % 256) + t % 256, and the last term,
; below 256, never carries the sum of the other two past a multiple of 65536).
%block byTwoFiftyFive(x)
        paddw x, [words128]
        pmulhuw x, [words257]
%endblock

; OUT = the bytes of one half of BYTES as words; XMM6 is zero.
%block wordsOf(out, bytes, unpack)
        movdqa out, bytes
        unpack out, xmm6
%endblock

; The source words SOURCE of two pixels over the destination words
; DESTINATION, into SOURCE (DESTINATION and ALPHA are overwritten).
%block blendHalf(source, destination, alpha)
#if BLEND == BLEND_MULTIPLY
        ; s * d / 255, rounded
        pmullw source, destination
%insert byTwoFiftyFive(source)
#else
        ; The source alpha in every word of its pixel; 255 - a is a xor 255.
        pshuflw alpha, source, 0FFh
        pshufhw alpha, alpha, 0FFh
#if BLEND == BLEND_ALPHA
        ; (s * a + d * (255 - a)) / 255, rounded
        pmullw source, alpha
        pxor alpha, [words255]
        pmullw destination, alpha
        paddw source, destination
%insert byTwoFiftyFive(source)
#else
        ; s + d * (255 - a) / 255, saturated by the pack
        pxor alpha, [words255]
        pmullw destination, alpha
%insert byTwoFiftyFive(destination)
        paddw source, destination
#endif
#endif
%endblock

; XMM1 = the source colours in XMM1 combined with the destination's in XMM2
; (BILINEAR without light, alpha test or depth write hands over the source
; words of pixels 0, 1 in XMM1 and of 2, 3 in XMM0).
%block blendColours
#if BLEND == BLEND_ADD
        paddusb xmm1, xmm2
#elif BLEND != BLEND_OPAQUE
        ; Words of the pixels 0, 1 in XMM1 (source) and XMM4, of 2, 3 in XMM0
        ; and XMM5.
        pxor xmm6, xmm6
#if FILTER == BILINEAR && SHADING != LIGHTMAP && ALPHATEST == ALPHA_ALL && DEPTHWRITE == 0 && BLEND != BLEND_OPAQUE && BLEND != BLEND_ADD
        ; (The fetch left the source words there.)
#else
%insert wordsOf(xmm0, xmm1, punpckhbw)
        punpcklbw xmm1, xmm6
#endif
%insert wordsOf(xmm4, xmm2, punpcklbw)
%insert wordsOf(xmm5, xmm2, punpckhbw)
%insert blendHalf(xmm1, xmm4, xmm6)
%insert blendHalf(xmm0, xmm5, xmm4)
        packuswb xmm1, xmm0
#endif
%endblock

; OLD = all ones in the words where the new depths in NEW pass the depth
; test, OLD and NEW biased by 8000h.
%block depthTest(old, new)
#if DEPTHTEST == DEPTH_EQUAL
        pcmpeqw old, new
#else
        pcmpgtw old, new
#endif
%endblock

; XMM4 = all ones in the words of the pixels whose alpha (in XMM1) passes.
%block alphaPasses
        movdqa xmm4, xmm1
        psrld xmm4, 24
#if ALPHATEST == ALPHA_GT0
        pcmpgtd xmm4, [zeroes]
#elif ALPHATEST == ALPHA_GE128
        pcmpgtd xmm4, [alpha127]
#else
        movdqa xmm5, [alpha128]
        pcmpgtd xmm5, xmm4
        movdqa xmm4, xmm5
#endif
        packssdw xmm4, xmm4
%endblock

; The test of a pass: XMM3 = all ones in the dwords of the pixels where the
; depth test (and the alpha test of the colours in XMM1) passes. The old
; depths are in XMM2 when they are written, else in XMM3; XMM2 = the depths
; to write then. XMM0, XMM4 and XMM5 are overwritten, XMM7 is not used.
%block passMask
#if DEPTHWRITE
        movq xmm0, [ebx+PASS_DEPTHS]
        pxor xmm2, [signWords]
        movdqa xmm3, xmm2
%insert depthTest(xmm3, xmm0)
#else
        ; The low four words compare; the entry's other half is not used.
        pxor xmm3, [signWords]
%insert depthTest(xmm3, [ebx+PASS_DEPTHS])
#endif
#if ALPHATEST != ALPHA_ALL
%insert alphaPasses
        pand xmm3, xmm4
#endif
#if DEPTHWRITE
#if DEPTHTEST == DEPTH_LESS && ALPHATEST == ALPHA_ALL
        pminsw xmm2, xmm0
#else
        ; old ^ ((old ^ new) & passed)
        pxor xmm0, xmm2
        pand xmm0, xmm3
        pxor xmm2, xmm0
#endif
        pxor xmm2, [signWords]
#endif
        punpcklwd xmm3, xmm3
%endblock

; XMM1 = the colours in XMM1 (blended over the old colours in XMM2) where the
; mask XMM3 is set, else the old colours; XMM6 is overwritten.
%block passColours
%insert blendColours
        pand xmm1, xmm3
        pandn xmm3, xmm2
        por xmm1, xmm3
%endblock

; The colours in XMM1 of a pass stored over the four pixels at COLOURS, whose
; depth entries are at DEPTHS: where the depth test (and the alpha test)
; passes, the depth (when written) and the colour (blended) replace the old.
%block storePass(depths, colours)
#if DEPTHWRITE
        movq xmm2, depths
#else
        movq xmm3, depths
#endif
%insert passMask
#if DEPTHWRITE
        movq depths, xmm2
#endif
        movdqu xmm2, colours
%insert passColours
        movdqu colours, xmm1
%endblock

; OLD = the old depths of the lanes of the last pass (see lastPass).
%block lastDepths(old)
        pinsrw old, [esi+ebp*2-8], 0
        pinsrw old, [esi+eax*2], 1
        pinsrw old, [esi-2], 2
%endblock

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
        sub esp, FRAME_BYTES
        and esp, -64
        mov [esp+FRAME_CALLER_ESP], ecx

        ; EBP runs from lx - rx up to 0 in steps of four; EDI and ESI point
        ; at pixel rx.
        mov edi, [scanlineAddress]
        lea edi, [edi+edx*4]
        mov esi, [zBufferAddress]
        lea esi, [esi+edx*2]
        mov ebp, eax
        sub ebp, edx
        mov ebx, [texture]

#if !WIDE_STAGES
        ; (WIDE_STAGES writes its own entries, see wideEntries.)
        movaps xmm0, [u]
        mulps xmm0, [coordinateScale]
        movaps xmm1, [du_dx]
        mulps xmm1, [coordinateScale]
        movaps [esp+FRAME_GRADIENTS], xmm1
%insert splitLane(0, FRAME_U)
%insert splitLane(55h, FRAME_V)
#if SHADING == LIGHTMAP
%insert splitLane(0AAh, FRAME_S)
%insert splitLane(0FFh, FRAME_T)
#endif
%insert broadcastScaled(z, FRAME_Z)
#endif
#if SHADING == LIGHTMAP
        movd xmm0, [lightmapAddress]
        pshufd xmm0, xmm0, 0
        movdqa [esp+FRAME_LIGHTMAP], xmm0
#endif
#if !WIDE_STAGES || PRECISION == HIGH
        ; (The slots of HIGH read w and the gradients of w and m here.)
%insert broadcast(w, FRAME_W)
        movss xmm0, [dz_dx]
        mulss xmm0, [scale16]
        movss xmm1, [dw_dx]
        unpcklps xmm0, xmm1
#if PRECISION == HIGH
        movss xmm1, [dm_dx]
        movlhps xmm0, xmm1
#endif
        movaps [esp+FRAME_STEPS], xmm0
#endif

#if PRECISION == HIGH
%insert broadcast(m, FRAME_M)
        ; The slots the span can reach. Where m > 0 and w > 0 at both end
        ; pixels (so throughout), m / w^2 has no minimum inside the span, and
        ; a maximum inside it only where m and w change in the same direction
        ; (a = dm_dx, b = dw_dx, a b > 0), at the counter
        ; i* = (a w - 2 b m) / (a b), of a^2 / (4 b (a w - b m)). Its values
        ; at the two end pixels, and that peak where 0 < i* < n - 1, bound the
        ; slots of every pixel. Otherwise all sixteen. EAX = the lowest,
        ; EDX = the highest.
        xor eax, eax
        mov edx, 15
        mov ecx, ebp
        not ecx
        cvtsi2ss xmm4, ecx
        ; XMM1 = m and XMM2 = w at the counters [0 n-1 0 0].
        xorps xmm3, xmm3
        unpcklps xmm3, xmm4
%insert atCounters(xmm1, xmm3, FRAME_M, FRAME_STEPS, 0AAh)
%insert atCounters(xmm2, xmm3, FRAME_W, FRAME_STEPS, 55h)
        xorps xmm0, xmm0
        cmpltps xmm0, xmm1
        xorps xmm5, xmm5
        cmpltps xmm5, xmm2
        andps xmm0, xmm5
        movmskps ecx, xmm0
        and ecx, 3
        cmp ecx, 3
        jne slotsBounded
        ; XMM5 = the peak where i* lies inside, else 0. There a w - b m is
        ; a w(i*) / 2 (no cancellation: w(i*) is at least the smaller end's
        ; w); the peak is widened by 1 / 64 besides (a^2 times 65 / 256). Its
        ; chain of operations is as long as that of the ends.
        movss xmm5, [dm_dx]
        movss xmm6, [w]
        mulss xmm6, xmm5
        movss xmm7, [dw_dx]
        mulss xmm7, [m]
        movaps xmm0, xmm6
        subss xmm0, xmm7
        movaps xmm3, xmm0
        subss xmm3, xmm7
        mulss xmm0, [dw_dx]
        movaps xmm6, xmm5
        mulss xmm6, [dw_dx]
        movaps xmm7, xmm6
        mulss xmm7, xmm4
        mulss xmm5, xmm5
        mulss xmm5, [peakScale]
        divss xmm5, xmm0
        xorps xmm0, xmm0
        cmpltss xmm0, xmm6
        xorps xmm4, xmm4
        cmpltss xmm4, xmm3
        cmpltss xmm3, xmm7
        andps xmm0, xmm4
        andps xmm0, xmm3
        andps xmm5, xmm0
        mulps xmm2, xmm2
        divps xmm1, xmm2
        ; Widened by 1 / 1024 either way, far beyond the error of the
        ; per-pixel reciprocals.
        pshufd xmm2, xmm1, 55h
        movaps xmm0, xmm1
        minss xmm0, xmm2
        maxss xmm1, xmm2
        maxss xmm1, xmm5
        mulss xmm0, [lowerMargin]
        mulss xmm1, [upperMargin]
%insert slotOf(eax, xmm0)
%insert slotOf(edx, xmm1)
        mov ecx, 15
        cmp eax, ecx
        cmova eax, ecx
        cmp edx, ecx
        cmova edx, ecx
slotsBounded:
        ; Where those slots all describe one level, the span is drawn on it
        ; without a table: its level entries are written once, and the passes
        ; skip the slot look-ups.
%insert levelOperand(mov, ecx, eax)
%insert levelOperand(cmp, ecx, edx)
        jne slotTableNeeded
        movd xmm1, ecx
        pshufd xmm1, xmm1, 0
%insert levelSizes
%insert levelSteps(xmm0, xmm2, xmm3)
%insert storeLevel(xmm0, xmm1, xmm2, xmm3)
        mov dword [esp+FRAME_LEVEL_PATH], levelsKept
        jmp slotsReady
slotTableNeeded:
        mov dword [esp+FRAME_LEVEL_PATH], slotLookup
        ; Whole groups of four slots; every pixel's slot is clamped to them,
        ; so that no entry is read that was not written.
        and eax, -4
        or edx, 3
        movd xmm0, eax
        pshufd xmm0, xmm0, 0
        movdqa [esp+FRAME_LOWEST_SLOT], xmm0
        movd xmm0, edx
        pshufd xmm0, xmm0, 0
        movdqa [esp+FRAME_HIGHEST_SLOT], xmm0
        inc edx
        ; The slot table: [width height] words and the level address of
        ; each of those slots, four slots a pass. 2^n is the float whose
        ; exponent field is n + 127, converted.
        mov ecx, eax
slotTable:
        movdqu xmm0, [ebx+TEXTURE_SLOT_LOG2_WIDTH+ecx*8]
        movdqu xmm1, [ebx+TEXTURE_SLOT_LOG2_WIDTH+16+ecx*8]
        shufps xmm0, xmm1, 88h
        movdqu xmm1, [ebx+TEXTURE_SLOT_LOG2_HEIGHT+ecx*8]
        movdqu xmm2, [ebx+TEXTURE_SLOT_LOG2_HEIGHT+16+ecx*8]
        shufps xmm1, xmm2, 88h
        pslld xmm0, 23
        pslld xmm1, 23
        paddd xmm0, [ones]
        paddd xmm1, [ones]
        cvttps2dq xmm0, xmm0
        cvttps2dq xmm1, xmm1
        pslld xmm1, 16
        por xmm0, xmm1
%insert levelOperand(movdqu, xmm1, ecx)
        movdqa xmm2, xmm0
        punpckldq xmm0, xmm1
        punpckhdq xmm2, xmm1
        movdqa [esp+FRAME_SLOTS+ecx*8], xmm0
        movdqa [esp+FRAME_SLOTS+16+ecx*8], xmm2
        add ecx, 4
        cmp ecx, edx
        jb slotTable
slotsReady:
#else
        ; The mip slot of the middle pixel, for the whole span: its level
        ; entries.
        mov ecx, ebp
        not ecx
        shr ecx, 1
        cvtsi2ss xmm1, ecx
        movaps xmm2, xmm1
        mulss xmm1, [dw_dx]
        addss xmm1, [w]
        mulss xmm2, [dm_dx]
        addss xmm2, [m]
        mulss xmm1, xmm1
        divss xmm2, xmm1
%insert slotOf(eax, xmm2)
        mov ecx, 15
        cmp eax, ecx
        cmova eax, ecx
%insert levelSizes
%insert levelOperand(movd, xmm1, eax)
        pshufd xmm1, xmm1, 0
%insert levelSteps(xmm0, xmm2, xmm3)
%insert storeLevel(xmm0, xmm1, xmm2, xmm3)
#if FILTER == AVERAGE && BORDER == WRAP
        movd xmm0, [ebx+TEXTURE_SLOT_U_HALVES+2+eax*8]
        movd xmm1, [ebx+TEXTURE_SLOT_V_HALVES+4+eax*8]
        punpcklwd xmm0, xmm1
        pshufd xmm0, xmm0, 0
        movdqa [esp+FRAME_SPAN_HALVES], xmm0
#endif
#endif

#if SHADING == FLAT
        movaps xmm0, [c]
        maxps xmm0, [zeroes]
        minps xmm0, [ones]
        mulps xmm0, [colourUnit]
        cvttps2dq xmm0, xmm0
        packssdw xmm0, xmm0
        movdqa [esp+FRAME_COLOUR], xmm0
#if WIDE
        ; Again for the two pixels of the high half.
        movdqa [esp+FRAME_DCOLOUR], xmm0
#endif
#elif SHADING == GOURAUD
        movaps xmm0, [c]
        mulps xmm0, [colourUnit]
        movaps [esp+FRAME_COLOUR], xmm0
        movaps xmm0, [dc_dx]
        mulps xmm0, [colourUnit]
        movaps [esp+FRAME_DCOLOUR], xmm0
#endif

        ; EBX = the pass buffer: the address stage fills it four passes ahead
        ; of the fetch stage that reads it, so that the stores have left the
        ; store queue by then (narrower loads from a vector still waiting
        ; there are not forwarded). The buffers form a ring through PASS_NEXT
        ; of min(4, passes) buffers; FRAME_PASSES_DUE counts the address
        ; passes still due before the first fetch, less one.
        lea ebx, [esp+FRAME_PASSES]
        lea eax, [ebx+SECOND_PASS]
        mov [ebx+PASS_NEXT], eax
        lea eax, [ebx+THIRD_PASS]
        mov [ebx+SECOND_PASS+PASS_NEXT], eax
        lea eax, [ebx+FOURTH_PASS]
        mov [ebx+THIRD_PASS+PASS_NEXT], eax
        ; min(4, ceil(n / 4)) - 1 = min(3, (n - 1) / 4), n - 1 = NOT EBP.
        mov ecx, ebp
        not ecx
        shr ecx, 2
        mov eax, PASSES_AHEAD - 1
        cmp ecx, eax
        cmova ecx, eax
        mov [esp+FRAME_PASSES_DUE], ecx
        shl ecx, PASS_SHIFT
        mov [ebx+ecx+PASS_NEXT], ebx

#if WIDE
        ; The pixel counters i of the four lanes of the next address pass; YMM7
        ; stays zero for the wide stages.
        vmovaps xmm0, [lanes]
#if WIDE_STAGES
        vinserti128 ymm0, ymm0, xmm0, 1
        vmovaps [esp+FRAME_COUNTERS], ymm0
%insert wideEntries
#else
        vmovaps [esp+FRAME_COUNTERS], xmm0
#endif
        vpxor xmm7, xmm7, xmm7
#else
        ; XMM7 = the pixel counters i of the four lanes of the next address pass.
        movaps xmm7, [lanes]
#endif
        jmp addressPass

        ALIGN 16
        ; The addresses, fractions and depths of the pass four passes ahead,
        ; into the buffer just read: its long dependency chains overlap the
        ; texel fetches of the passes before it.
addressPass:
#if WIDE_STAGES
%insert wideCoordinates
#else
#if SHADING == GOURAUD
%insert gouraudColours
#endif

        ; Depths, biased for signed comparison.
%insert atLanes(xmm0, FRAME_Z, FRAME_STEPS, 0)
        maxps xmm0, [zeroes]
        minps xmm0, [depthLimit]
        cvttps2dq xmm0, xmm0
        psubd xmm0, [bias32768]
        packssdw xmm0, xmm0
        movq [ebx+PASS_DEPTHS], xmm0

        ; XMM0 = 1 / w.
%insert reciprocalW(xmm0, xmm3)
#endif
#if PRECISION == HIGH
        ; The level entries: spans on one level keep the span's.
        jmp dword [esp+FRAME_LEVEL_PATH]
slotLookup:
#if WIDE_STAGES
        ; The look-up is SSE2 code.
        vzeroupper
#endif
%insert lookUpLevels
levelsKept:
#endif

#if !WIDE_STAGES
#if SHADING == LIGHTMAP
        ; Lightmap positions in texels * 65536 (s and t were scaled by 2^23),
        ; from the centre of texel x0: the fraction is the low word, x0 the
        ; high word. Held in 0 .. 126.99998 texels, so that x0 + 1 is inside
        ; the lightmap: at the edges the weight falls on the edge texel.
%insert overW(xmm1, FRAME_S, 0AAh)
%insert overW(xmm2, FRAME_T, 0FFh)
        subps xmm1, [halfTexel]
        subps xmm2, [halfTexel]
        maxps xmm1, [zeroes]
        maxps xmm2, [zeroes]
        minps xmm1, [lightmapLimit]
        minps xmm2, [lightmapLimit]
        cvttps2dq xmm1, xmm1
        cvttps2dq xmm2, xmm2
        ; The words of s and t interleaved: per pixel the [s t] fractions,
        ; then [x0 y0].
        movdqa xmm3, xmm1
        punpcklwd xmm3, xmm2
        punpckhwd xmm1, xmm2
        movdqa [ebx+PASS_LIGHT_FRACTIONS], xmm3
        movdqa [ebx+PASS_LIGHT_FRACTIONS+16], xmm1
        ; The address of texel (x0, y0): the [x0 y0] words times [4 512].
        shufps xmm3, xmm1, 0DDh
        pmaddwd xmm3, [lightmapStrides]
        paddd xmm3, [esp+FRAME_LIGHTMAP]
        movdqa [ebx+PASS_LIGHT_TEXELS], xmm3
#endif

        ; XMM1 = u, XMM2 = v in 16.16.
%insert overW(xmm1, FRAME_U, 0)
%insert overW(xmm2, FRAME_V, 55h)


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
%insert mirrorPosition(xmm1)
%insert mirrorPosition(xmm2)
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

#if FILTER == NEAREST
        ; XMM1 = the four texels.
        pmulhuw xmm1, [esp+FRAME_LEVEL+LEVEL_SIZES]
%insert texelAddresses
#elif FILTER == AVERAGE && BORDER == WRAP && PRECISION == LOW
        ; Half a texel back, wrapping round in 16 bits: the texel there is
        ; x0, already inside the level. Its texel of the averaged level
        ; stands for the four.
        psubw xmm1, [esp+FRAME_SPAN_HALVES]
        pmulhuw xmm1, [esp+FRAME_LEVEL+LEVEL_SIZES]
%insert texelAddresses
#else
        ; XMM1 = [x0 y0] texel indices around the position.
        movdqa xmm2, xmm1
        pmulhuw xmm1, [esp+FRAME_LEVEL+LEVEL_SIZES]
        pmullw xmm2, [esp+FRAME_LEVEL+LEVEL_SIZES]
        pxor xmm2, [signWords]
        movdqa xmm3, xmm2
        psraw xmm3, 15
        paddw xmm1, xmm3
#if FILTER == BILINEAR
        movdqa [ebx+PASS_FRACTIONS], xmm2
#endif
#if FILTER == AVERAGE && BORDER == WRAP
        ; Texel (x0, y0) of the averaged level stands for the four.
        pand xmm1, [esp+FRAME_LEVEL+LEVEL_MASKS]
%insert texelAddresses
#elif FILTER == BILINEAR && BORDER == WRAP
        ; Paired level: (x0, y) at level + (x0 + y * width) * 8 holds the
        ; texels x0 and x1 of row y. XMM2 = [x0 y1].
        movdqa xmm2, xmm1
        paddw xmm2, [highWordOnes]
        pand xmm1, [esp+FRAME_LEVEL+LEVEL_MASKS]
        pand xmm2, [esp+FRAME_LEVEL+LEVEL_MASKS]
        pmaddwd xmm1, [esp+FRAME_LEVEL+LEVEL_STRIDES]
        pmaddwd xmm2, [esp+FRAME_LEVEL+LEVEL_STRIDES]
        pslld xmm1, 3
        pslld xmm2, 3
        paddd xmm1, [esp+FRAME_LEVEL+LEVEL_ADDRESSES]
        paddd xmm2, [esp+FRAME_LEVEL+LEVEL_ADDRESSES]
        movdqa [ebx+PASS_TEXELS], xmm1
        movdqa [ebx+PASS_TEXELS_X0Y1], xmm2
#else
        ; XMM2 = [x1 y1]; XMM3 = the masks, XMM4 = [width height] words,
        ; XMM5 = level addresses.
        movdqa xmm2, xmm1
        paddw xmm2, [wordOnes]
        movdqa xmm3, [esp+FRAME_LEVEL+LEVEL_MASKS]
        movdqa xmm4, [esp+FRAME_LEVEL+LEVEL_SIZES]
        movdqa xmm5, [esp+FRAME_LEVEL+LEVEL_ADDRESSES]
#if BORDER == CLAMP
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
        movdqa [ebx+PASS_TEXELS], xmm3
        paddd xmm0, xmm2
        movdqa [ebx+PASS_TEXELS_X1Y0], xmm0
        paddd xmm1, xmm4
        movdqa [ebx+PASS_TEXELS_X0Y1], xmm1
        paddd xmm2, xmm4
        movdqa [ebx+PASS_TEXELS_X1Y1], xmm2
#endif
#endif
#endif
#if WIDE_STAGES
%insert wideTexelIndices
#if SHADING == GOURAUD
%insert wideGouraudColours
#endif
        vmovaps ymm0, [esp+FRAME_COUNTERS]
        vaddps ymm0, ymm0, [fours]
        vmovaps [esp+FRAME_COUNTERS], ymm0
#elif WIDE
        movaps xmm0, [esp+FRAME_COUNTERS]
        addps xmm0, [fours]
        movaps [esp+FRAME_COUNTERS], xmm0
#else
        addps xmm7, [fours]
#endif
        mov ebx, [ebx+PASS_NEXT]
        dec dword [esp+FRAME_PASSES_DUE]
        jns addressPass
        ; (The fetch stage follows.)

quadLoop:
#if WIDE_STAGES
%insert wideFetch
        ; EBP past this pass; above zero when fewer than four pixels were left.
        add ebp, 4
        jg wideLastPass
        ; (No flag changes here: the jump below tests the addition.)
%insert wideStorePass([esi+ebp*2-8], [edi+ebp*4-16])
#else
#if FILTER == NEAREST || FILTER == AVERAGE && BORDER == WRAP
        ; The four texels (of the averaged level for AVERAGE): in XMM6 with
        ; LIGHTMAP, which needs the others for the light, else in XMM1.
#if SHADING == LIGHTMAP
%insert gatherTexels(PASS_TEXELS, xmm6, xmm2, xmm3, xmm4)
#else
%insert gatherTexels(PASS_TEXELS, xmm1, xmm2, xmm3, xmm4)
#endif
#endif

        ; The pixels 0 and 1 first, then 2 and 3.
#if SHADING == LIGHTMAP
%insert lightPair(0)
        movdqa [esp+FRAME_LIGHT_LOW], xmm3
#endif
#if FILTER == BILINEAR
        ; Each lerp is a + b * f - a * f on words of colour * 256.
%insert bilinearPair(0, [esp+FRAME_LIGHT_LOW], PASS_COLOURS_LOW, xmm6)
#endif
#if SHADING == LIGHTMAP || FILTER == BILINEAR
        ; A last pass of one or two pixels leaves the costly second half
        ; out; lanes 2 and 3 then hold what came.
        cmp ebp, -2
        jge secondHalfDone
#endif
#if SHADING == LIGHTMAP
%insert lightPair(8)
#if FILTER == BILINEAR
        ; The filter needs every register: the light waits in the frame.
        ; The others keep the second half's in XMM3.
        movdqa [esp+FRAME_LIGHT_HIGH], xmm3
#endif
#endif
#if FILTER == BILINEAR
%insert bilinearPair(8, [esp+FRAME_LIGHT_HIGH], PASS_COLOURS_HIGH, xmm3)
#endif
#if SHADING == LIGHTMAP || FILTER == BILINEAR
secondHalfDone:
#endif

#if FILTER == AVERAGE && BORDER != WRAP
        ; XMM1 = the mean of the four texels of each pixel.
%insert gatherTexels(PASS_TEXELS, xmm0, xmm4, xmm5, xmm6)
%insert gatherTexels(PASS_TEXELS_X1Y0, xmm1, xmm4, xmm5, xmm6)
        pavgb xmm0, xmm1
%insert gatherTexels(PASS_TEXELS_X0Y1, xmm1, xmm4, xmm5, xmm6)
%insert gatherTexels(PASS_TEXELS_X1Y1, xmm2, xmm4, xmm5, xmm6)
        pavgb xmm1, xmm2
        pavgb xmm1, xmm0
#endif

#if FILTER == BILINEAR && SHADING != LIGHTMAP && ALPHATEST == ALPHA_ALL && DEPTHWRITE == 0 && BLEND != BLEND_OPAQUE && BLEND != BLEND_ADD
        ; The blend takes the colour words as they are (none above 255:
        ; no light doubles them), in XMM1 and XMM0.
        movdqa xmm1, xmm6
        movdqa xmm0, xmm3
#elif FILTER == BILINEAR
        packuswb xmm6, xmm3
        movdqa xmm1, xmm6

#elif SHADING == LIGHTMAP && (FILTER == NEAREST || FILTER == AVERAGE && BORDER == WRAP)
%insert shadeTexels(xmm1, xmm6)

#elif SHADING != NONE
%insert shadeTexels(xmm0, xmm1)
        movdqa xmm1, xmm0
#endif
        ; XMM1 = the colours of the four pixels (or their words, see
        ; blendColours).

        ; EBP past this pass; above zero when fewer than four pixels were left.
        add ebp, 4
        jg lastPass

        ; Keep the old depth and colour where a test fails. (No flag changes
        ; here: the jump below tests the addition.)
%insert storePass([esi+ebp*2-8], [edi+ebp*4-16])
#endif
        jz finish
        ; More than twelve pixels left: there is a pass four passes ahead.
        cmp ebp, -12
        jl addressPass
        mov ebx, [ebx+PASS_NEXT]
        jmp quadLoop

#if WIDE_STAGES
wideLastPass:
        ; The last pass is the SSE2 code's, from the colours in XMM1 (or their
        ; words, see blendColours).
#if FILTER == BILINEAR && SHADING != LIGHTMAP && ALPHATEST == ALPHA_ALL && DEPTHWRITE == 0 && BLEND != BLEND_OPAQUE && BLEND != BLEND_ADD
        vextracti128 xmm0, ymm3, 1
        vmovdqa xmm1, xmm3
#else
%insert widePack
#endif
        vzeroupper
#endif
lastPass:
        ; One to three pixels left, r = 4 - EBP, the last r pixels before rx.
        ; Lane k reads and writes pixel min(k - r, -1) (relative to rx): the
        ; lanes past the span repeat its last pixel, so nothing outside the
        ; span is touched. The stores go from lane 2 down to lane 0, so the
        ; last pixel ends with its own lane's result; lane 3, never inside,
        ; is not stored at all. EAX = lane 1's pixel.
        ; EBP is 1, 2 or 3: EAX = -2, -1, -1.
        cmp ebp, 2
        sbb eax, eax
        dec eax
#if DEPTHWRITE
%insert lastDepths(xmm2)
#else
%insert lastDepths(xmm3)
#endif
%insert passMask
#if DEPTHWRITE
        pextrw ecx, xmm2, 2
        mov [esi-2], cx
        pextrw ecx, xmm2, 1
        mov [esi+eax*2], cx
        movd ecx, xmm2
        mov [esi+ebp*2-8], cx
#endif
        ; XMM2 = the old colours.
        movd xmm2, [edi+ebp*4-16]
        movd xmm4, [edi+eax*4]
        movd xmm5, [edi-4]
        punpckldq xmm2, xmm4
        punpcklqdq xmm2, xmm5
%insert passColours
        pshufd xmm2, xmm1, 0AAh
        movd [edi-4], xmm2
        pshufd xmm2, xmm1, 55h
        movd [edi+eax*4], xmm2
        movd [edi+ebp*4-16], xmm1

finish:
#if WIDE
        ; (The caller's code may be SSE2.)
        vzeroupper
#endif
        mov esp, [esp+FRAME_CALLER_ESP]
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
fours:
%insert fourLanes(4.0)
%insert fourLanes(4.0)
ones:
%insert fourLanes(1.0)
scale16:
%insert fourLanes(65536.0)
zeroes:
%insert fourLanes(0.0)
%insert fourLanes(0.0)
colourUnit:
%insert fourLanes(256.0)
%insert fourLanes(256.0)
depthLimit:
%insert fourLanes(65534.0)
coordinateLimit:
%insert fourLanes(65535.0)
%insert fourLanes(65535.0)
bias32768:
%insert fourLanes(32768)
signWords:
%insert fourLanes(80008000h)
lowWords:
%insert fourLanes(0FFFFh)
highWords:
%insert fourLanes(0FFFF0000h)
highWordOnes:
%insert fourLanes(10000h)
lowWordOnes:
%insert fourLanes(1)
lowWordFours:
%insert fourLanes(4)
wordOnes:
%insert fourLanes(10001h)
exponentBias:
%insert fourLanes(007F007Fh)
words128:
%insert fourLanes(00800080h)
%insert fourLanes(00800080h)
words257:
%insert fourLanes(01010101h)
%insert fourLanes(01010101h)
words255:
%insert fourLanes(00FF00FFh)
%insert fourLanes(00FF00FFh)
alpha127:
%insert fourLanes(127)
lightColourWords: DD 0FFFFFFFFh
                DD 0FFFFh
                DD 0FFFFFFFFh
                DD 0FFFFh
lightAlphaUnit: DD 0
                DD 80000000h
                DD 0
                DD 80000000h
alpha128:
%insert fourLanes(128)
coordinateScale: DD 65536.0
                DD 65536.0
                DD 8388608.0
                DD 8388608.0
lowerMargin:    DD 0.9990234375
upperMargin:    DD 1.0009765625
peakScale:      DD 0.25390625
                DD 0.0
halfTexel:
%insert fourLanes(32768.0)
%insert fourLanes(32768.0)
lightmapLimit:
%insert fourLanes(8323071.0)
%insert fourLanes(8323071.0)
lightmapStrides:
%insert fourLanes(02000004h)
wideLightColourWords:
                DD 0FFFFFFFFh
                DD 0FFFFh
                DD 0FFFFFFFFh
                DD 0FFFFh
                DD 0FFFFFFFFh
                DD 0FFFFh
                DD 0FFFFFFFFh
                DD 0FFFFh
wideLightAlphaUnit:
                DD 0
                DD 80000000h
                DD 0
                DD 80000000h
                DD 0
                DD 80000000h
                DD 0
                DD 80000000h
