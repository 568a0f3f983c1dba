// Bytes produced for single lines: instruction choice, prefixes, ModR/M and SIB, immediates, data.
#include "tests/corvid/AssemblerTestSupport.h"

namespace {

// The expected text is what outcome() returns: hex bytes without the final terminator, or a
// message starting with "error: ". One table can therefore hold both encodings and rejections.
struct BytesCase {
    const char* source;
    const char* bytes;
};

// Each suite below feeds its rows to the same test, so a new encoding rule needs only a new row.
// Every row gets a fixture and a working directory of its own.
class EncoderBytes : public corvidtest::AssemblerTest, public testing::WithParamInterface<BytesCase> {};

// The suites give no name generator, so rows are numbered in the test names; the printed source
// tells which row failed.
TEST_P(EncoderBytes, AssemblesToTheseBytes)
{
    EXPECT_EQ(outcome(GetParam().source), GetParam().bytes) << "source: " << GetParam().source;
}

// These rows pin which of several valid encodings is chosen, and it is not always the shortest:
// ADD EAX, 5 takes the accumulator form with a four-byte immediate, while CMP EAX, 5 takes the
// one-byte immediate. Memory without a size word gets a default that depends on the mnemonic: mov
// [esi], 5 writes a byte, inc [esi] a word, dec [esi] a dword, and fld [esi] loads a qword.
// Numeric jump targets are displacements stored as written, so jmp 5 gives EB 05 and jmp 1000
// moves to the four-byte form. Changing the order of candidates would alter these bytes.
INSTANTIATE_TEST_SUITE_P(
    CandidateChoice, EncoderBytes,
    testing::Values(
        BytesCase{"ADD EAX, 5", "05 05 00 00 00"}, BytesCase{"ADD ECX, 5", "83 C1 05"},
        BytesCase{"CMP EAX, 5", "83 F8 05"}, BytesCase{"mov eax, ebx", "89 D8"}, BytesCase{"MoV EaX, EbX", "89 D8"},
        BytesCase{"mov eax, -1", "B8 FF FF FF FF"}, BytesCase{"mov eax, 300", "B8 2C 01 00 00"},
        BytesCase{"mov ax, 5", "66 B8 05 00"}, BytesCase{"mov cl, 5", "C6 C1 05"},
        BytesCase{"mov [esi], 5", "C6 06 05"}, BytesCase{"mov dword ptr [esi], 5", "C7 06 05 00 00 00"},
        BytesCase{"mov dword [esi], 5", "C7 06 05 00 00 00"}, BytesCase{"mov word [esi], 5", "66 C7 06 05 00"},
        BytesCase{"movzx eax, byte [esi]", "0F B6 06"}, BytesCase{"movzx eax, word ptr [esi]", "0F B7 06"},
        BytesCase{"inc [esi]", "66 FF 06"}, BytesCase{"inc dword [esi]", "FF 06"}, BytesCase{"dec [esi]", "FF 0E"},
        BytesCase{"fld [esi]", "DD 06"}, BytesCase{"fld dword [esi]", "D9 06"}, BytesCase{"push 1000", "66 68 E8 03"},
        BytesCase{"push 5", "6A 05"}, BytesCase{"shl eax, 1", "C1 E0 01"}, BytesCase{"adc ax, bx", "66 11 D8"},
        BytesCase{"adc eax, ebx", "11 D8"}, BytesCase{"loop 5, cx", "67 E2 05"}, BytesCase{"loop 5, ecx", "E2 05"},
        BytesCase{"jmp 5", "EB 05"}, BytesCase{"jmp 1000", "E9 E8 03 00 00"}, BytesCase{"je near 5", "74 05"},
        BytesCase{"ret", "C3"}, BytesCase{"ret 8", "C2 08 00"}));

// Immediate bytes that the processor sign-extends keep their written value:
// a number outside -128..127 moves on to a wider candidate.
INSTANTIATE_TEST_SUITE_P(
    SignedBytes, EncoderBytes,
    testing::Values(BytesCase{"add ecx, 7Fh", "83 C1 7F"}, BytesCase{"add ecx, 0C8h", "81 C1 C8 00 00 00"},
                    BytesCase{"cmp dx, 80h", "66 81 FA 80 00"}, BytesCase{"and esi, 0FFh", "81 E6 FF 00 00 00"},
                    BytesCase{"push 7Fh", "6A 7F"}, BytesCase{"push 80h", "66 68 80 00"}, BytesCase{"jmp 127", "EB 7F"},
                    BytesCase{"jmp 200", "E9 C8 00 00 00"}, BytesCase{"loop -2", "E2 FE"},
                    BytesCase{"loop 1234h", "error: Operands mismatch"}, BytesCase{"shl eax, 0C8h", "C1 E0 C8"},
                    BytesCase{"mov cl, 0C8h", "C6 C1 C8"}));

// Prefix bytes come before the opcode, with F0 ahead of the operand-size 66 in the lock adc row.
// The prefix word is matched in either case and with several spaces after it. For fstsw the 9B is
// the separate wait instruction placed before DF E0, and for movss the F3 belongs to the opcode
// rather than to a written rep.
INSTANTIATE_TEST_SUITE_P(Prefixed, EncoderBytes,
                         testing::Values(BytesCase{"lock add [esi], eax", "F0 01 06"},
                                         BytesCase{"LOCK   ADD [esi], eax", "F0 01 06"},
                                         BytesCase{"lock adc [esi], bx", "F0 66 11 1E"},
                                         BytesCase{"rep movsd", "F3 A5"}, BytesCase{"repne scasb", "F2 AE"},
                                         BytesCase{"fstsw ax", "9B DF E0"},
                                         BytesCase{"movss xmm0, [esi]", "F3 0F 10 06"}));

// Displacements from -128 to 127 take one byte, so -128 gives 80 and 128 gives 80 00 00 00. EBP as
// base needs a displacement even when it is zero, because the form without one means a bare
// address. ESP cannot be an index, as its number there means "no index"; so [ebx + esp] swaps the
// two, and ESP scaled by 2 or used twice is an error. In [esi + ecx * 4 + 16], 44 selects EAX, a
// SIB byte and a short displacement, 8E is scale 4, index ECX and base ESI, and 10 is the 16.
INSTANTIATE_TEST_SUITE_P(
    Addressing, EncoderBytes,
    testing::Values(
        BytesCase{"mov ecx, [esi + 8]", "8B 4E 08"}, BytesCase{"mov ecx, [esi - 128]", "8B 4E 80"},
        BytesCase{"mov ecx, [esi + 128]", "8B 8E 80 00 00 00"}, BytesCase{"mov ecx, [esi + 400]", "8B 8E 90 01 00 00"},
        BytesCase{"mov ecx, [ebp]", "8B 4C 25 00"}, BytesCase{"mov ecx, [ebp + 8]", "8B 4C 25 08"},
        BytesCase{"mov ecx, [esp]", "8B 0C 24"}, BytesCase{"mov ecx, [esp + 4]", "8B 4C 24 04"},
        BytesCase{"mov eax, [ebx + esi * 2 + 4]", "8B 44 73 04"}, BytesCase{"mov eax, [esp + ebx]", "8B 04 1C"},
        BytesCase{"mov eax, [ebx + esp]", "8B 04 1C"}, BytesCase{"mov eax, [esp * 1]", "8B 04 24"},
        BytesCase{"mov eax, [esp * 1 + 8]", "8B 44 24 08"},
        BytesCase{"mov eax, [1 * esp + 400]", "8B 84 24 90 01 00 00"}, BytesCase{"mov eax, [ebp + esp]", "8B 04 2C"},
        BytesCase{"mov eax, [esp * 1 + ebp + 8]", "8B 44 2C 08"},
        BytesCase{"mov eax, [esp + esp]", "error: ESP can't be both base and index in memory reference"},
        BytesCase{"mov eax, [esp * 1 + esp]", "error: ESP can't be both base and index in memory reference"},
        BytesCase{"mov eax, [esp * 2]", "error: ESP can't be scaled index in memory reference"},
        BytesCase{"mov eax, [esi * 4]", "8B 04 B5 00 00 00 00"}, BytesCase{"mov eax, [1000]", "8B 05 E8 03 00 00"},
        BytesCase{"mov eax, [esi + ecx * 4 + 16]", "8B 44 8E 10"}, BytesCase{"mov eax, [4 * ecx + esi]", "8B 04 8E"},
        BytesCase{"mov eax, [ecx * 4 + esi - 8]", "8B 44 8E F8"}, BytesCase{"mov eax, [ebp + ecx * 8]", "8B 44 CD 00"},
        BytesCase{"mov al, [si]", "8A 06"}, BytesCase{"lea eax, [eax + eax * 2]", "8D 04 40"}));

// The stack register number is added to the last opcode byte, so st3 turns C0 into C3 in both fld
// and fadd, and st1 turns D8 into D9 in fstp. Without an operand, fxch exchanges with st1, which
// gives C9.
INSTANTIATE_TEST_SUITE_P(Floating, EncoderBytes,
                         testing::Values(BytesCase{"fld st3", "D9 C3"}, BytesCase{"fadd st0, st3", "D8 C3"},
                                         BytesCase{"fxch", "D9 C9"}, BytesCase{"fstp st1", "DD D9"}));

// Rows whose templates carry a mandatory prefix, a trailing byte, or the
// reg = r/m form of IMUL.
INSTANTIATE_TEST_SUITE_P(ExtendedTemplates, EncoderBytes,
                         testing::Values(BytesCase{"addpd xmm0, xmm1", "66 0F 58 C1"},
                                         BytesCase{"movdqa xmm0, [esi]", "66 0F 6F 06"},
                                         BytesCase{"pshufd xmm0, xmm1, 1Bh", "66 0F 70 C1 1B"},
                                         BytesCase{"psrldq xmm2, 4", "66 0F 73 DA 04"},
                                         BytesCase{"cmpeqps xmm1, xmm2", "0F C2 CA 00"},
                                         BytesCase{"cmpltss xmm1, [esi + 4]", "F3 0F C2 4E 04 01"},
                                         BytesCase{"pfadd mm0, mm1", "0F 0F C1 9E"}, BytesCase{"aad", "D5 0A"},
                                         BytesCase{"sfence", "0F AE F8"}, BytesCase{"imul eax, 5", "69 C0 05 00 00 00"},
                                         BytesCase{"imul ecx, 1000", "69 C9 E8 03 00 00"},
                                         BytesCase{"imul eax, ebx, 5", "69 C3 05 00 00 00"}));

// VEX: the two-byte C5 form for map 0F with W0 or W ignored, C4 for the
// other maps and for W1; vvvv holds the first source, or the destination of
// a shift by immediate whose ModR/M holds the /digit; register 4 of the
// blends in the immediate's top bits.
INSTANTIATE_TEST_SUITE_P(
    Vex, EncoderBytes,
    testing::Values(
        BytesCase{"vpaddw ymm0, ymm1, ymm2", "C5 F5 FD C2"}, BytesCase{"VPADDW YMM7, YMM6, YMM5", "C5 CD FD FD"},
        BytesCase{"vpaddw xmm0, xmm7, [esi]", "C5 C1 FD 06"}, BytesCase{"vmovd xmm1, eax", "C5 F9 6E C8"},
        BytesCase{"vpshufb ymm1, ymm2, ymm3", "C4 E2 6D 00 CB"},
        BytesCase{"vpermq ymm1, ymm2, 4Eh", "C4 E3 FD 00 CA 4E"}, BytesCase{"vpsrlw ymm5, ymm6, 3", "C5 D5 71 D6 03"},
        BytesCase{"vpslldq xmm7, xmm0, 8", "C5 C1 73 F8 08"}, BytesCase{"vpsrad ymm2, ymm3, xmm4", "C5 E5 E2 D4"},
        BytesCase{"vpblendvb ymm0, ymm1, [eax], ymm7", "C4 E3 75 4C 00 70"}, BytesCase{"vzeroupper", "C5 F8 77"},
        BytesCase{"vextracti128 [esp + 8], ymm3, 1", "C4 E3 7D 39 5C 24 08 01"},
        BytesCase{"vpbroadcastd xmm1, [ebx + esi * 2 + 100h]", "C4 E2 79 58 8C 73 00 01 00 00"},
        BytesCase{"vinserti128 ymm0, ymm1, xmmword [esi], 1", "C4 E3 75 38 06 01"},
        BytesCase{"vmovdqa ymmword [esi], ymm2", "C5 FD 7F 16"}));

// The register class and the size word choose between the 128-bit and the
// 256-bit rows; a missing operand matches no row.
INSTANTIATE_TEST_SUITE_P(VexMismatches, EncoderBytes,
                         testing::Values(BytesCase{"vpaddw ymm0, ymm1, xmmword [esi]", "error: Operands mismatch"},
                                         BytesCase{"vpaddw ymm0, xmm1, ymm2", "error: Operands mismatch"},
                                         BytesCase{"vmovdqa xmm0, ymmword [esi]", "error: Operands mismatch"},
                                         BytesCase{"vpblendd ymm0, ymm1, ymm2", "error: Operands mismatch"},
                                         BytesCase{"vpblendvb ymm0, ymm1, ymm2, 5", "error: Operands mismatch"},
                                         BytesCase{"vinserti128 ymm0, ymm1, ymm2, 1", "error: Operands mismatch"},
                                         BytesCase{"vpsrlw ymm0, ymm1, ymm2", "error: Operands mismatch"}));

// Strings get a closing zero byte, while a quoted character is a single byte. Words and dwords are
// aligned to their size with 90, so a dd after one byte needs three of them. A missing value or a
// count in brackets reserves space filled with CC: dw [2] takes four bytes. These CC bytes are
// data, as the terminator is already left out. Float expressions are folded first: 1.5 * 2 is
// stored as 3.0, or 00 00 40 40. align 16 adds thirteen bytes after three, and nothing after
// sixteen.
INSTANTIATE_TEST_SUITE_P(
    Data, EncoderBytes,
    testing::Values(BytesCase{"db \"abc\"", "61 62 63 00"}, BytesCase{"db 5", "05"}, BytesCase{"db 'A'", "41"},
                    BytesCase{"db 1\ndw 5", "01 90 05 00"}, BytesCase{"db 1\ndd 5", "01 90 90 90 05 00 00 00"},
                    BytesCase{"dd", "CC CC CC CC"}, BytesCase{"dw", "CC CC"}, BytesCase{"db [3]", "CC CC CC"},
                    BytesCase{"db 1\ndw [2]", "01 90 CC CC CC CC"}, BytesCase{"dd 1.5", "00 00 C0 3F"},
                    BytesCase{"dd -1.5", "00 00 C0 BF"}, BytesCase{"dd 1.5 * 2", "00 00 40 40"},
                    BytesCase{"db [3]\nalign 16", "CC CC CC 90 90 90 90 90 90 90 90 90 90 90 90 90"},
                    BytesCase{"db [16]\nalign 16\nret", "CC CC CC CC CC CC CC CC CC CC CC CC CC CC CC CC C3"}));

}  // namespace
