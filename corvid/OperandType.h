// Operand-type masks: one bit per kind of operand a table row accepts, classes as unions of them.
#pragma once

#include <cstdint>

namespace Corvid {

// A written operand fits a row when its mask lies within the row's mask. A
// fixed register's bit lies inside its class, so AL fits both "AL" and
// "reg8"; the other registers of a class carry a neighbouring bit as well,
// which keeps them out of the fixed-register rows.
namespace OperandType {
constexpr uint32_t Void = 0x1;
constexpr uint32_t One = 0x2;  // the constant 1 of the shift rows; no written operand has it
constexpr uint32_t Imm8 = 0x6;
constexpr uint32_t Imm16 = 0xE;
constexpr uint32_t Imm32 = 0x1E;
constexpr uint32_t Immediate = Imm32;  // every immediate class lies within it

constexpr uint32_t AL = 0x20;
constexpr uint32_t CL = 0x40;
constexpr uint32_t AX = 0x80;
constexpr uint32_t DX = 0x100;
constexpr uint32_t CX = 0x200;
constexpr uint32_t EAX = 0x400;
constexpr uint32_t ECX = 0x800;
constexpr uint32_t ST0 = 0x1000;
constexpr uint32_t Reg8 = 0x60;
constexpr uint32_t Reg16 = 0x380;
constexpr uint32_t Reg32 = 0xC00;
constexpr uint32_t FpuReg = 0x3000;
constexpr uint32_t MmReg = 0x4000;
constexpr uint32_t XmmReg = 0x8000;
constexpr uint32_t YmmReg = 0x400000;
constexpr uint32_t Registers = 0xFFE0 | YmmReg;  // every register class lies within it

constexpr uint32_t Mem8 = 0x10000;
constexpr uint32_t Mem16 = 0x20000;
constexpr uint32_t Mem32 = 0x40000;
constexpr uint32_t Mem64 = 0x80000;
constexpr uint32_t Mem128 = 0x100000;
constexpr uint32_t Mem256 = 0x800000;
constexpr uint32_t Memory = 0x1F0000 | Mem256;  // any memory: what a bracketed operand is written as

constexpr uint32_t RM8 = Reg8 | Mem8;
constexpr uint32_t RM16 = Reg16 | Mem16;
constexpr uint32_t RM32 = Reg32 | Mem32;
constexpr uint32_t RM64 = MmReg | Mem64;
constexpr uint32_t RM128 = XmmReg | Mem128;
constexpr uint32_t RM256 = YmmReg | Mem256;
constexpr uint32_t Xmm16 = XmmReg | Mem16;
constexpr uint32_t Xmm32 = XmmReg | Mem32;
constexpr uint32_t Xmm64 = XmmReg | Mem64;
constexpr uint32_t RegisterOrMemory = Registers | Memory;

constexpr uint32_t String = 0x200000;
}  // namespace OperandType

inline bool isWithin(uint32_t type, uint32_t mask) { return type != 0 && (type & ~mask) == 0; }
inline bool isRegisterType(uint32_t type) { return isWithin(type, OperandType::Registers); }
inline bool isRegisterOrMemoryType(uint32_t type) { return isWithin(type, OperandType::RegisterOrMemory); }
inline bool isImmediateType(uint32_t type) { return isWithin(type, OperandType::Immediate); }

}  // namespace Corvid
