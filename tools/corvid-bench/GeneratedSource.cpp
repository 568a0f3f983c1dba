// Builds the synthetic routine out of one repeated block per filter, shading and addressing mode.
#include "GeneratedSource.h"

#include <cstdio>

namespace {

// Builds an assembly text of roughly the wanted length from a prologue, numbered copies of one
// pixel block and an epilogue. The copies follow one another with no branch backwards, so the text
// grows with their number. The prologue and each copy can leave early through the label that opens
// the epilogue, and the registers pushed at the start are popped there.
const char* prologue = "; synthetic span routine\n"
                       "main:\n"
                       "    push ebx\n"
                       "    push esi\n"
                       "    push edi\n"
                       "    push ebp\n"
                       "    mov ecx, [lx]\n"
                       "    mov edx, [rx]\n"
                       "    cmp ecx, edx\n"
                       "    jge done\n"
                       "    mov edi, [scanlineAddress]\n"
                       "    mov esi, [zBufferAddress]\n"
                       "    movss xmm0, [z]\n"
                       "    movaps xmm4, [u]\n"
                       "    movaps xmm5, [du_dx]\n";

// The pops mirror the prologue's pushes in reverse order, so that ret finds the return address on
// top of the stack. The emms frees the MMX registers, which share their state with the x87
// floating point unit.
const char* epilogue = "done:\n"
                       "    emms\n"
                       "    pop ebp\n"
                       "    pop edi\n"
                       "    pop esi\n"
                       "    pop ebx\n"
                       "    ret\n";

// One pixel step; %d makes the labels of each copy unique.
const char* block = "pixel%d:\n"
                    "    movss xmm1, [w]\n"
                    "    rcpss xmm2, xmm1\n"
                    "    mulss xmm2, xmm4\n"
                    "    cvttss2si eax, xmm2\n"
                    "    mov ebx, [texture]\n"
                    "#if FILTER == BILINEAR\n"
                    "    mov ebp, [ebx + 16]\n"
                    "    and eax, [ebx + eax * 2 + 12]\n"
                    "    movd mm0, [ebp + eax * 4]\n"
                    "    movd mm1, [ebp + eax * 4 + 4]\n"
                    "    punpcklbw mm0, mm7\n"
                    "    punpcklbw mm1, mm7\n"
                    "    paddw mm0, mm1\n"
                    "    psrlw mm0, 1\n"
                    "#elif FILTER == AVERAGE\n"
                    "    mov ebp, [ebx + 20]\n"
                    "    movd mm0, [ebp + eax * 4]\n"
                    "#else\n"
                    "    mov ebp, [ebx + 24]\n"
                    "    mov eax, [ebp + eax * 4]\n"
                    "    movd mm0, eax\n"
                    "#endif\n"
                    "#if SHADING == LIGHTMAP\n"
                    "    mov ebp, [lightmapAddress]\n"
                    "    movd mm2, [ebp + 512]\n"
                    "    punpcklbw mm2, mm7\n"
                    "    pmullw mm0, mm2\n"
                    "    psrlw mm0, 8\n"
                    "#elif SHADING == GOURAUD\n"
                    "    movq mm2, [c]\n"
                    "    pmullw mm0, mm2\n"
                    "#endif\n"
                    "#if BORDER == CLAMP\n"
                    "    cmp eax, 255\n"
                    "    jbe inside%d\n"
                    "    mov eax, 255\n"
                    "inside%d:\n"
                    "#endif\n"
                    "    packuswb mm0, mm0\n"
                    "    movss xmm3, xmm0\n"
                    "    cvttss2si eax, xmm3\n"
                    "    cmp ax, [esi + ecx * 2]\n"
                    "    jae hidden%d\n"
                    "    mov [esi + ecx * 2], ax\n"
                    "    movd [edi + ecx * 4], mm0\n"
                    "hidden%d:\n"
                    "    addss xmm0, [dz_dx]\n"
                    "    addps xmm4, xmm5\n"
                    "    inc ecx\n"
                    "    cmp ecx, edx\n"
                    "    jge done\n";

// Counts newlines, which equals the number of lines because the three texts all end with one.
int countLines(const char* text)
{
    int lines = 0;
    for (; *text; ++text)
        lines += *text == '\n';
    return lines;
}

}  // namespace

std::string generatedScanlineSource(int lines)
{
    std::string source = prologue;
    int blockLines = countLines(block);
    // Rounds down, so the result may be shorter than asked. For 600 lines, the prologue takes 15,
    // the epilogue 7 and a block 52: 578 / 52 gives 11 copies and 594 lines in all.
    int copies = (lines - countLines(prologue) - countLines(epilogue)) / blockLines;
    // Must hold one whole expanded block; snprintf would cut a longer one off in the middle
    // without any sign here.
    char buffer[4096];
    // The second condition gives one copy even when the wanted length is too small for a block, or
    // negative.
    for (int i = 0; i < copies || i == 0; ++i) {
        // One argument for each %d in the block: the pixel label, then a branch and a label for
        // both inside and hidden. A new numbered label in the block needs its arguments added
        // here.
        std::snprintf(buffer, sizeof buffer, block, i, i, i, i, i);
        source += buffer;
    }
    source += epilogue;
    return source;
}
