// SPDX-License-Identifier: MIT
/* A floating-point trap's CONTEXT, on 32-bit and on 64-bit Windows: where
 * the thread was interrupted, the x87 control and status words it ran
 * under (the status word names the condition that trapped), and the
 * change that resumes it with every exception masked and the pending one
 * cleared, as a handler that lets the masked result through makes. */
#ifndef CORVASA_TEST_TRAP_CONTEXT_H
#define CORVASA_TEST_TRAP_CONTEXT_H

#include <windows.h>

#include <stdint.h>

/* The FXSAVE image: control word at byte 0, status word at 2, MXCSR at 24.
 * Wine restores the x87 and SSE state from it. */
static inline void mask_all_in_fxsave(BYTE *fx) {
  *(WORD *)fx |= 0x3Fu;
  *(WORD *)(fx + 2) &= ~0x8080u;
  *(DWORD *)(fx + 24) |= 0x1F80u;
}

#if defined(__x86_64__)
static inline uintptr_t trap_pc(const CONTEXT *c) { return c->Rip; }
static inline unsigned short trap_control_word(const CONTEXT *c) { return c->FltSave.ControlWord; }
static inline unsigned short trap_status_word(const CONTEXT *c) { return c->FltSave.StatusWord; }
static inline void mask_all_in(CONTEXT *c) {
  mask_all_in_fxsave((BYTE *)&c->FltSave);
  c->MxCsr |= 0x1F80u;
}
#else
static inline uintptr_t trap_pc(const CONTEXT *c) { return c->Eip; }
static inline unsigned short trap_control_word(const CONTEXT *c) { return (unsigned short)c->FloatSave.ControlWord; }
static inline unsigned short trap_status_word(const CONTEXT *c) { return (unsigned short)c->FloatSave.StatusWord; }
/* In the legacy save area and, where the context has it, in the FXSAVE image. */
static inline void mask_all_in(CONTEXT *c) {
  c->FloatSave.ControlWord |= 0x3Fu;
  c->FloatSave.StatusWord &= ~0x8080u;
  if ((c->ContextFlags & CONTEXT_EXTENDED_REGISTERS) == CONTEXT_EXTENDED_REGISTERS)
    mask_all_in_fxsave(c->ExtendedRegisters);
}
#endif

#endif
