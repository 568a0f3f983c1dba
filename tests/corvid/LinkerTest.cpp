// Linking: labels and externals, relative and absolute patching, entry points, link errors, running the code.
#include <fstream>
#include <sstream>

#include "tests/corvid/AssemblerTestSupport.h"

namespace {

using Linker = corvidtest::AssemblerTest;

// Counts the calls made by assembled code, so that a test can tell a real call from a result that
// merely looks right.
int helperCalls = 0;
// The C linkage gives it the plain C calling convention that the assembled call relies on, with
// the result returned in EAX.
extern "C" int helper()
{
    ++helperCalls;
    return 42;
}

// Gives one byte as two upper-case digits, so failures read like a hex dump. Three characters
// would do for the buffer, since a uint8_t never prints as more than two digits.
std::string byteAt(const uint8_t* code, std::size_t offset)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02X", code[offset]);
    return text;
}

// Reads a 32-bit field at any offset. Patched fields are seldom aligned, so the bytes are copied
// and not read through a cast pointer.
uint32_t wordAt(const uint8_t* code, std::size_t offset)
{
    uint32_t value;
    std::memcpy(&value, code + offset, sizeof value);
    return value;
}

// Code fields hold 32-bit addresses, so pointers are brought to that width before they are
// compared.
uint32_t addressOf(const void* pointer) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)); }

// The code is one byte longer than its source asks for: linking puts a CC behind the last
// instruction.
TEST_F(Linker, MainAndReturnLinkToReturnAndTerminator)
{
    auto assembler = assemble("main:\nret\n");
    ASSERT_FALSE(assembler->hasFailed());
    void* entry = assembler->entryPoint("main");
    EXPECT_EQ(entry, assembler->codeStart());
    // An ASSERT, because the byte at offset 1 is read below.
    ASSERT_EQ(assembler->codeSize(), 2u);
    EXPECT_EQ(byteAt(assembler->codeStart(), 0), "C3");
    EXPECT_EQ(byteAt(assembler->codeStart(), 1), "CC");
}

TEST_F(Linker, EntryNameIgnoresCaseAndLaterCallsReturnTheFirstResult)
{
    auto assembler = assemble("nop\nmain: ret\nother: ret\n");
    // The first call links the program, with main behind the one-byte nop. The later calls return
    // this result whatever name they pass, even null.
    void* entry = assembler->entryPoint("MAIN");
    EXPECT_EQ(entry, assembler->codeStart() + 1);
    EXPECT_EQ(assembler->entryPoint("other"), entry);
    EXPECT_EQ(assembler->entryPoint(nullptr), entry);
}

TEST_F(Linker, WithoutANameTheEntryIsTheCodeStart)
{
    auto assembler = assemble("nop\nmain: ret\n");
    // A label called main gets no special treatment; without a name the entry is offset 0, not the
    // label at 1.
    void* entry = assembler->entryPoint(nullptr);
    EXPECT_EQ(entry, assembler->codeStart());
}

TEST_F(Linker, LaterDuplicateLabelIsTheEntryButBranchesGoToTheFirst)
{
    // The nop is at 0, the five-byte jmp at 1 and the ret at 6. The entry is the second main at 6,
    // while the jump goes to the first: 0 minus the end of the jump at 6 gives -6.
    auto assembler = assemble("main: nop\njmp main\nmain: ret\n");
    void* entry = assembler->entryPoint("main");
    const uint8_t* code = assembler->codeStart();
    EXPECT_EQ(entry, code + 6);
    EXPECT_EQ(byteAt(code, 1), "E9");
    EXPECT_EQ(static_cast<int32_t>(wordAt(code, 2)), -6);
}

TEST_F(Linker, ForwardJumpToALabelUsesTheLongForm)
{
    // The jump takes 5 bytes and the reservation 200, so the label is at 205 and the distance from
    // the end of the jump is 200, more than the 127 a signed byte can hold.
    auto assembler = assemble("jmp far_away\ndb [200]\nfar_away: ret\n");
    assembler->entryPoint(nullptr);
    EXPECT_EQ(byteAt(assembler->codeStart(), 0), "E9");
    EXPECT_EQ(wordAt(assembler->codeStart(), 1), 200u);
}

TEST_F(Linker, ShortBranchesCheckTheirRange)
{
    // The two-byte loop ends at 202, so reaching 0 would take -202, below the -128 that one byte
    // allows.
    auto backward = assemble("back: db [200]\nloop back\n");
    EXPECT_EQ(linkError(*backward, nullptr), "Jump offset range too big");
    // With 126 bytes the loop ends at 128 and the distance is exactly -128, the last one that
    // fits. Its displacement byte is at 127.
    auto inRange = assemble("back: db [126]\nloop back\n");
    inRange->entryPoint(nullptr);
    EXPECT_EQ(byteAt(inRange->codeStart(), 127), "80");  // -128
}

TEST_F(Linker, UnresolvedAndZeroExternalsFail)
{
    auto unbound = assemble("call nowhere\n");
    EXPECT_EQ(linkError(*unbound, nullptr), "Unresolved identifier 'nowhere'");
    unbound.reset();
    // Binding a name to null counts as not binding it: the link fails with the same message.
    Corvid::bindExternal("nowhere", nullptr);
    auto zero = assemble("call nowhere\n");
    EXPECT_EQ(linkError(*zero, nullptr), "Unresolved identifier 'nowhere'");
}

TEST_F(Linker, MissingEntryAndLinkingAgainAfterAnError)
{
    // A source without instructions assembles without error; the missing entry is noticed only
    // when linking.
    auto empty = assemble("; only a comment\n");
    EXPECT_FALSE(empty->hasFailed());
    EXPECT_EQ(linkError(*empty, "main"), "Entry point 'main' not found");
    // A failed link can't be repeated. The second attempt reports a different error and not the
    // first one again.
    EXPECT_EQ(linkError(*empty, "main"), "Internal error");
}

TEST_F(Linker, AlignErrorsReachTheCaller)
{
    EXPECT_EQ(outcome("align 300"), "link error: ALIGN value too big: 300 bytes");
    EXPECT_EQ(outcome("align -4"), "link error: ALIGN value too big: -4 bytes");
    // 256 is still accepted. At offset 0 the code is already aligned, so no padding comes before
    // the ret.
    EXPECT_EQ(outcome("align 256\nret"), "C3");
}

TEST_F(Linker, HugeReservationsFailInsteadOfExhaustingMemory)
{
    // The limit is 64 * 1024 * 1024 bytes, and it has to be checked before memory is taken for the
    // reservation.
    EXPECT_EQ(outcome("dd [-1]"), "link error: Code too big: more than 67108864 bytes");
}

// An unknown name in a data record gives four zero bytes and no error, whereas the unknown name in
// "call nowhere" stops the link.
TEST_F(Linker, DataRecordsDoNotResolveTheirOperand) { EXPECT_EQ(outcome("dd somewhere"), "00 00 00 00"); }

TEST_F(Linker, LabelsTakePrecedenceOverExternals)
{
    int variable = 0;
    Corvid::bindExternal("target", &variable);
    // The mov is one opcode byte and a four-byte immediate, so the label is at 5 and the field at
    // 1. The name is also bound as an external, and that address must lose.
    auto assembler = assemble("mov eax, target\ntarget: ret\n");
    assembler->entryPoint(nullptr);
    EXPECT_EQ(wordAt(assembler->codeStart(), 1), addressOf(assembler->codeStart() + 5));
}

// Addresses of externals land in the displacement of a memory operand and in
// the immediate of an immediate operand, also when both are present.
TEST_F(Linker, AbsoluteAddressesArePatchedIntoDisplacementOrImmediate)
{
    int value = 0;
    Corvid::bindExternal("value", &value);
    // The instructions start at 0, 6, 12, 17 and 23, which gives the offsets read below.
    auto assembler = assemble("mov eax, [value]\n"
                              "mov eax, [esi + value + 4]\n"
                              "mov eax, value\n"
                              "mov dword [esi], value\n"
                              "mov dword [esi + 8], value\n");
    assembler->entryPoint(nullptr);
    const uint8_t* code = assembler->codeStart();
    uint32_t address = addressOf(&value);
    EXPECT_EQ(byteAt(code, 1), "05");
    EXPECT_EQ(wordAt(code, 2), address);
    EXPECT_EQ(byteAt(code, 7), "86");
    // The constant 4 of the operand is kept and added to the address of the external.
    EXPECT_EQ(wordAt(code, 8), address + 4);
    EXPECT_EQ(wordAt(code, 13), address);
    EXPECT_EQ(byteAt(code, 18), "06");
    EXPECT_EQ(wordAt(code, 19), address);
    EXPECT_EQ(byteAt(code, 24), "46");
    // The written displacement 8 stays as it is. The address belongs to the immediate behind it,
    // so the linker has to tell the two fields apart.
    EXPECT_EQ(byteAt(code, 25), "08");
    EXPECT_EQ(wordAt(code, 26), address);
}

// A VEX instruction's memory operand links as an SSE one does: the address
// of an external or of a label lands in its displacement, after the two- or
// three-byte VEX prefix and before an immediate byte. Run where the
// processor has AVX2, the code adds and blends what the addresses name.
TEST_F(Linker, VexMemoryOperandsTakeExternalAndLabelAddresses)
{
    // Three blocks of 16 words, each as wide as a ymm register: two inputs and then the result at
    // index 32.
    alignas(32) int16_t shared[48] = {};
    for (int i = 0; i < 32; ++i)
        shared[i] = static_cast<int16_t>(3 * i - 40);
    Corvid::bindExternal("shared", shared);
    std::string table = "align 32\ntable:\n";
    int32_t words[16];
    for (int i = 0; i < 16; ++i) {
        words[i] = 1000 * i + 7;
        table += "dd " + std::to_string(words[i]) + "\n";
    }
    auto assembler = assemble("main:\n"
                              "  vmovdqu ymm1, [shared]\n"
                              "  vpaddw ymm0, ymm1, [shared + 32]\n"
                              "  vpaddd ymm0, ymm0, [table]\n"
                              "  vpblendd ymm0, ymm0, [table + 32], 0F0h\n"
                              "  vmovdqu [shared + 64], ymm0\n"
                              "  vzeroupper\n"
                              "  ret\n" +
                              table);
    ASSERT_FALSE(assembler->hasFailed());
    void* entry = assembler->entryPoint("main");
    const uint8_t* code = assembler->codeStart();
    uint32_t tableAddress = 0;
    // Listing offsets count from the start of the code, so adding that address gives where the
    // label ended up.
    for (const Corvid::ListingLine& line : assembler->listing())
        if (line.source == "table:")
            tableAddress = addressOf(code) + line.offset;
    ASSERT_EQ(tableAddress % 32, 0u);
    // (line, displacement offset within it, address, immediate offset or 0)
    const struct {
        const char* line;
        // The displacement follows prefix, opcode and ModRM byte: 2 + 1 + 1 = 4 with a two-byte
        // VEX prefix, 5 with a three-byte one.
        std::size_t displacementAt;
        uint32_t address;
        std::size_t immediateAt;
    } expected[] = {
        {"  vpaddw ymm0, ymm1, [shared + 32]", 4, addressOf(shared) + 32, 0},
        {"  vpaddd ymm0, ymm0, [table]", 4, tableAddress, 0},
        {"  vpblendd ymm0, ymm0, [table + 32], 0F0h", 5, tableAddress + 32, 9},
        {"  vmovdqu [shared + 64], ymm0", 4, addressOf(shared) + 64, 0},
    };
    for (const auto& want : expected) {
        SCOPED_TRACE(want.line);
        bool found = false;
        for (const Corvid::ListingLine& line : assembler->listing()) {
            if (line.source != want.line)
                continue;
            found = true;
            // An instruction ends with its immediate byte if it has one, otherwise with the
            // four-byte displacement: 9 + 1 = 10 or 4 + 4 = 8.
            std::size_t size = want.immediateAt ? want.immediateAt + 1 : want.displacementAt + 4;
            ASSERT_EQ(line.bytes.size(), size);
            EXPECT_EQ(wordAt(code, line.offset + want.displacementAt), want.address);
            if (want.immediateAt) {
                EXPECT_EQ(byteAt(code, line.offset + want.immediateAt), "F0");
            }
        }
        // Without this a source line that no longer matches the listing would be skipped silently.
        EXPECT_TRUE(found);
    }
    // The label addresses are the code's own, and listed as such.
    EXPECT_EQ(assembler->codeAddressFields().size(), 2u);
    // Comes after the byte checks, so those count on any processor.
    if (!__builtin_cpu_supports("avx2"))
        GTEST_SKIP() << "no AVX2: the bytes are checked, the code is not run";
    void (*run)();
    // Copies the address into a function pointer, avoiding a direct cast from an object pointer.
    std::memcpy(&run, &entry, sizeof run);
    run();
    int32_t stored[8];
    std::memcpy(stored, shared + 32, sizeof stored);
    for (int d = 0; d < 8; ++d) {
        // vpaddw adds words without a carry between them, so each half is cut to 16 bits before
        // they are joined. For d = 0 the halves are -40 + 8 = -32 and -37 + 11 = -26, giving
        // FFE6FFE0, and adding words[0] = 7 gives FFE6FFE7.
        uint16_t low = static_cast<uint16_t>(shared[2 * d] + shared[16 + 2 * d]);
        uint16_t high = static_cast<uint16_t>(shared[2 * d + 1] + shared[17 + 2 * d]);
        uint32_t added = ((static_cast<uint32_t>(high) << 16) | low) + static_cast<uint32_t>(words[d]);
        // The mask F0 takes the upper four dwords from the second half of the table, so d = 4
        // expects words[12] = 12007.
        int32_t want = d >= 4 ? words[8 + d] : static_cast<int32_t>(added);
        EXPECT_EQ(stored[d], want) << "dword " << d;
    }
}

TEST_F(Linker, LinkedCodeRunsAndReadsItsExternals)
{
    int input = 1234;
    int output = 0;
    Corvid::bindExternal("input", &input);
    Corvid::bindExternal("output", &output);
    auto assembler = assemble("main:\n"
                              "  mov eax, [input]\n"
                              "  add eax, 1\n"
                              "  mov [output], eax\n"
                              "  mov ecx, output\n"
                              "  mov dword ptr [ecx + 4], stored\n"
                              "  ret\n"
                              "stored: ret\n");
    ASSERT_FALSE(assembler->hasFailed());
    int pair[2] = {0, 0};
    // Bound again after assembling but before linking, which happens in entryAs. The code must use
    // the pair, and the first output stays 0.
    Corvid::bindExternal("output", pair);
    auto run = entryAs<int (*)()>(*assembler, "main");
    EXPECT_EQ(run(), 1235);
    EXPECT_EQ(pair[0], 1235);
    uint32_t stored = 0;
    for (const Corvid::ListingLine& line : assembler->listing()) {
        if (line.source == "stored: ret")
            stored = addressOf(assembler->codeStart()) + line.offset;
    }
    EXPECT_NE(stored, 0u);
    // The code stored the address of its own label at output + 4, which is the second element of
    // the pair.
    EXPECT_EQ(static_cast<uint32_t>(pair[1]), stored);
    EXPECT_EQ(output, 0);
}

TEST_F(Linker, RelativeCallsReachExternalCode)
{
    Corvid::bindExternal("helper", reinterpret_cast<const void*>(&helper));
    auto assembler = assemble("main:\n  call helper\n  add eax, 1\n  ret\n");
    // Reset here so that the count holds when the test is repeated in one process.
    helperCalls = 0;
    auto run = entryAs<int (*)()>(*assembler, "main");
    EXPECT_EQ(run(), 43);
    EXPECT_EQ(run(), 43);
    EXPECT_EQ(helperCalls, 2);
}

TEST_F(Linker, RebindingChangesOnlyCodeLinkedAfterwards)
{
    int first = 1, second = 2;
    Corvid::bindExternal("v", &first);
    auto old = assemble("main: mov eax, [v]\nret\n");
    auto runOld = entryAs<int (*)()>(*old, "main");
    // External names ignore letter case, so this replaces the binding of "v". The old program
    // keeps the address patched in when it was linked.
    Corvid::bindExternal("V", &second);
    auto renewed = assemble("main: mov eax, [v]\nret\n");
    auto runNew = entryAs<int (*)()>(*renewed, "main");
    EXPECT_EQ(runOld(), 1);
    EXPECT_EQ(runNew(), 2);
}

// The tables belong to the process: an Assembler destroyed between two
// compiles must not take the bindings and symbols of the next one away.
TEST_F(Linker, DestroyingAnAssemblerKeepsBothTables)
{
    int variable = 35;
    Corvid::bindExternal("variable", &variable);
    Corvid::defineSymbol("SEVEN", 7);
    assemble("ret\n").reset();
    auto later = assemble("main:\n#if true\n mov eax, [variable]\n add eax, SEVEN\n#endif\n ret\n");
    ASSERT_FALSE(later->hasFailed());
    // 35 from the external plus 7 from the symbol, both set before the first assembler was
    // destroyed.
    EXPECT_EQ(entryAs<int (*)()>(*later, "main")(), 42);
}

// A copy of an assembled program links against the bindings in force when it
// links, places its own labels in its own code, and lists where the code holds
// such addresses.
TEST_F(Linker, UnlinkedCopyLinksAgainstTheBindingsOfItsOwnLink)
{
    int first = 1, second = 2;
    Corvid::bindExternal("v", &first);
    auto original = assemble("main:\n"
                             "  mov eax, [v]\n"
                             "  add eax, [seven]\n"
                             "  mov ecx, seven\n"
                             "  ret\n"
                             "  align 4\n"
                             "seven: dd 7\n");
    auto runOriginal = entryAs<int (*)()>(*original, "main");
    Corvid::bindExternal("v", &second);
    // Taken after the original was linked; the copy must still start out unlinked, or it would
    // keep the address of first.
    auto copy = original->unlinkedCopy();
    EXPECT_FALSE(copy->hasFailed());
    auto runCopy = entryAs<int (*)()>(*copy, "main");
    // 1 + 7 for the original, even after the rebinding, and 2 + 7 for the copy.
    EXPECT_EQ(runOriginal(), 8);
    EXPECT_EQ(runCopy(), 9);
    ASSERT_NE(copy->codeStart(), original->codeStart());

    // [seven] at 8 in a memory operand, seven at 13 as an immediate; [v] is
    // no address of the code.
    for (const Corvid::Assembler* assembler : {original.get(), copy.get()}) {
        const uint8_t* code = assembler->codeStart();
        const std::vector<Corvid::CodeAddressField>& fields = assembler->codeAddressFields();
        ASSERT_EQ(fields.size(), 2u);
        EXPECT_EQ(fields[0].offset, 8u);
        EXPECT_EQ(fields[1].offset, 13u);
        for (const Corvid::CodeAddressField& field : fields) {
            EXPECT_EQ(field.bytes, 4);
            // The ret ends at 18 and align 4 moves seven to 20. Each program must point into its
            // own code, not into the other's.
            EXPECT_EQ(wordAt(code, field.offset), addressOf(code + 20));
        }
        EXPECT_EQ(wordAt(code, 2), addressOf(assembler == original.get() ? &first : &second));
    }
}

TEST_F(Linker, UnlinkedCopyKeepsItsSourceLinesAndErrors)
{
    auto failed = assemble("main: ret\nmov eax,\n");
    EXPECT_TRUE(failed->hasFailed());
    EXPECT_TRUE(failed->unlinkedCopy()->hasFailed());

    auto original = assemble("main: nop\n  ret ; done\n");
    auto copy = original->unlinkedCopy();
    // The copy has to keep the source text alive by itself, since its listing is read after the
    // original is gone.
    original.reset();
    // Another text of the same length, likely where the first one was.
    auto other = assemble("xxxx: nop\n  ret ; none\n");
    copy->entryPoint("main");
    std::vector<Corvid::ListingLine> lines = copy->listing();
    // The newline at the end of the text opens a third, empty line.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].source, "main: nop");
    EXPECT_EQ(lines[1].source, "  ret ; done");
    EXPECT_EQ(hexBytes(*copy), "90 C3");
}

// The code pages must never be writable and executable at the same time.
TEST_F(Linker, CodeIsReadOnlyAndExecutableAfterLinking)
{
    auto assembler = assemble("main: ret\n");
    assembler->entryPoint("main");
    uintptr_t code = reinterpret_cast<uintptr_t>(assembler->codeStart());
    std::ifstream maps("/proc/self/maps");
    std::string line;
    std::string permissions;
    while (std::getline(maps, line)) {
        // The %x conversions expect uintptr_t to be as wide as unsigned int, as in a 32-bit build.
        uintptr_t from, to;
        char perms[5] = {};
        // The end address of a mapping is exclusive, so at most one line matches.
        if (std::sscanf(line.c_str(), "%x-%x %4s", &from, &to, perms) == 3 && code >= from && code < to)
            permissions = perms;
    }
    // The fourth character, private or shared, is left out. If no mapping matched, the string is
    // empty and the check fails.
    EXPECT_EQ(permissions.substr(0, 3), "r-x");
}

}  // namespace
