/* SPDX-License-Identifier: MIT */
/*
 * int corvasa_guarded_call(struct guarded_call *g)
 *
 * Calls g->fn as the Microsoft x64 convention has it, with every register
 * filled: its doubles in XMM0 and XMM1, its Int32 arguments in ECX and EDX
 * with garbage in the upper halves of RCX and RDX, garbage in R8, R9, XMM2
 * and XMM3, and a known value in every non-volatile register (RBX, RBP, RDI,
 * RSI, R12-R15, XMM6-XMM15).  Afterwards it records the results (XMM0 and
 * RAX) and which non-volatile registers did not come back.
 *
 * The function has a handler of the host's own (corvasa_guarded_handler, in
 * x64_host.c): where the callee raises an exception, the handler can unwind
 * the stack through the callee's frames to corvasa_guarded_resume, in this
 * function's frame, with EAX = 1.  The non-volatile registers are checked
 * there too: the unwinding restored them from the callee's unwind data.
 * Returns 0 after a normal return, 1 after such an unwinding.
 */
#define FN 0
#define A 8
#define B 16
#define IA 24
#define IB 32
#define RESULT_XMM0 40
#define RESULT_RAX 48
#define DAMAGED 56
#define UNWOUND 60

#define SHADOW 0 /* the callee's home space */
#define SAVED_G 32
#define SAVED_XMM 48 /* XMM6-XMM15, 16-byte aligned */
#define FRAME 216 /* with the 8 pushes and the return address: 16-byte aligned */

	.section .rdata,"dr"
	.p2align 4
sentinels_xmm:
	.quad 0x0606060606060606, 0x6060606060606060
	.quad 0x0707070707070707, 0x7070707070707070
	.quad 0x0808080808080808, 0x8080808080808080
	.quad 0x0909090909090909, 0x9090909090909090
	.quad 0x0a0a0a0a0a0a0a0a, 0xa0a0a0a0a0a0a0a0
	.quad 0x0b0b0b0b0b0b0b0b, 0xb0b0b0b0b0b0b0b0
	.quad 0x0c0c0c0c0c0c0c0c, 0xc0c0c0c0c0c0c0c0
	.quad 0x0d0d0d0d0d0d0d0d, 0xd0d0d0d0d0d0d0d0
	.quad 0x0e0e0e0e0e0e0e0e, 0xe0e0e0e0e0e0e0e0
	.quad 0x0f0f0f0f0f0f0f0f, 0xf0f0f0f0f0f0f0f0
garbage_xmm:
	.quad 0xdeadbeefdeadbeef, 0xdeadbeefdeadbeef

#define SENTINEL_RBX 0x1b1b1b1b1b1b1b1b
#define SENTINEL_RBP 0x1c1c1c1c1c1c1c1c
#define SENTINEL_RDI 0x1d1d1d1d1d1d1d1d
#define SENTINEL_RSI 0x1e1e1e1e1e1e1e1e
#define SENTINEL_R12 0x1212121212121212
#define SENTINEL_R13 0x1313131313131313
#define SENTINEL_R14 0x1414141414141414
#define SENTINEL_R15 0x1515151515151515

/* Sets bit in EAX unless reg holds value (R10 is scratch). */
#define CHECK_GPR(reg, value, bit) \
	movabs $value, %r10; cmp %r10, reg; je 1f; or $bit, %eax; 1:
/* Sets bit in EAX unless XMMn holds its sentinel (R10 is scratch). */
#define CHECK_XMM(n, bit) \
	pcmpeqb sentinels_xmm+16*(n-6)(%rip), %xmm##n; pmovmskb %xmm##n, %r10d; \
	cmp $0xffff, %r10d; je 1f; or $bit, %eax; 1:

	.text
	.p2align 4
	.globl corvasa_guarded_call
	.globl corvasa_guarded_resume
	.def corvasa_guarded_call; .scl 2; .type 32; .endef
	.seh_proc corvasa_guarded_call
corvasa_guarded_call:
	push %rbx
	.seh_pushreg %rbx
	push %rbp
	.seh_pushreg %rbp
	push %rdi
	.seh_pushreg %rdi
	push %rsi
	.seh_pushreg %rsi
	push %r12
	.seh_pushreg %r12
	push %r13
	.seh_pushreg %r13
	push %r14
	.seh_pushreg %r14
	push %r15
	.seh_pushreg %r15
	sub $FRAME, %rsp
	.seh_stackalloc FRAME
	movaps %xmm6, SAVED_XMM+0(%rsp)
	.seh_savexmm %xmm6, SAVED_XMM+0
	movaps %xmm7, SAVED_XMM+16(%rsp)
	.seh_savexmm %xmm7, SAVED_XMM+16
	movaps %xmm8, SAVED_XMM+32(%rsp)
	.seh_savexmm %xmm8, SAVED_XMM+32
	movaps %xmm9, SAVED_XMM+48(%rsp)
	.seh_savexmm %xmm9, SAVED_XMM+48
	movaps %xmm10, SAVED_XMM+64(%rsp)
	.seh_savexmm %xmm10, SAVED_XMM+64
	movaps %xmm11, SAVED_XMM+80(%rsp)
	.seh_savexmm %xmm11, SAVED_XMM+80
	movaps %xmm12, SAVED_XMM+96(%rsp)
	.seh_savexmm %xmm12, SAVED_XMM+96
	movaps %xmm13, SAVED_XMM+112(%rsp)
	.seh_savexmm %xmm13, SAVED_XMM+112
	movaps %xmm14, SAVED_XMM+128(%rsp)
	.seh_savexmm %xmm14, SAVED_XMM+128
	movaps %xmm15, SAVED_XMM+144(%rsp)
	.seh_savexmm %xmm15, SAVED_XMM+144
	.seh_endprologue
	.seh_handler corvasa_guarded_handler, @except

	mov %rcx, SAVED_G(%rsp)
	movabs $SENTINEL_RBX, %rbx
	movabs $SENTINEL_RBP, %rbp
	movabs $SENTINEL_RDI, %rdi
	movabs $SENTINEL_RSI, %rsi
	movabs $SENTINEL_R12, %r12
	movabs $SENTINEL_R13, %r13
	movabs $SENTINEL_R14, %r14
	movabs $SENTINEL_R15, %r15
	movaps sentinels_xmm+0(%rip), %xmm6
	movaps sentinels_xmm+16(%rip), %xmm7
	movaps sentinels_xmm+32(%rip), %xmm8
	movaps sentinels_xmm+48(%rip), %xmm9
	movaps sentinels_xmm+64(%rip), %xmm10
	movaps sentinels_xmm+80(%rip), %xmm11
	movaps sentinels_xmm+96(%rip), %xmm12
	movaps sentinels_xmm+112(%rip), %xmm13
	movaps sentinels_xmm+128(%rip), %xmm14
	movaps sentinels_xmm+144(%rip), %xmm15
	movaps garbage_xmm(%rip), %xmm2
	movaps garbage_xmm(%rip), %xmm3
	movabs $0xdeadbeefdeadbeef, %r8
	mov %r8, %r9
	mov %rcx, %rax
	movsd A(%rax), %xmm0
	movsd B(%rax), %xmm1
	mov IA(%rax), %rcx
	mov IB(%rax), %rdx
	call *FN(%rax)
	mov SAVED_G(%rsp), %rcx
	movsd %xmm0, RESULT_XMM0(%rcx)
	mov %rax, RESULT_RAX(%rcx)
	xor %eax, %eax
corvasa_guarded_resume:
	mov SAVED_G(%rsp), %rcx
	mov %eax, UNWOUND(%rcx)
	xor %eax, %eax
	CHECK_GPR(%rbx, SENTINEL_RBX, 0x1)
	CHECK_GPR(%rbp, SENTINEL_RBP, 0x2)
	CHECK_GPR(%rdi, SENTINEL_RDI, 0x4)
	CHECK_GPR(%rsi, SENTINEL_RSI, 0x8)
	CHECK_GPR(%r12, SENTINEL_R12, 0x10)
	CHECK_GPR(%r13, SENTINEL_R13, 0x20)
	CHECK_GPR(%r14, SENTINEL_R14, 0x40)
	CHECK_GPR(%r15, SENTINEL_R15, 0x80)
	CHECK_XMM(6, 0x100)
	CHECK_XMM(7, 0x200)
	CHECK_XMM(8, 0x400)
	CHECK_XMM(9, 0x800)
	CHECK_XMM(10, 0x1000)
	CHECK_XMM(11, 0x2000)
	CHECK_XMM(12, 0x4000)
	CHECK_XMM(13, 0x8000)
	CHECK_XMM(14, 0x10000)
	CHECK_XMM(15, 0x20000)
	mov %eax, DAMAGED(%rcx)
	mov UNWOUND(%rcx), %eax

	movaps SAVED_XMM+0(%rsp), %xmm6
	movaps SAVED_XMM+16(%rsp), %xmm7
	movaps SAVED_XMM+32(%rsp), %xmm8
	movaps SAVED_XMM+48(%rsp), %xmm9
	movaps SAVED_XMM+64(%rsp), %xmm10
	movaps SAVED_XMM+80(%rsp), %xmm11
	movaps SAVED_XMM+96(%rsp), %xmm12
	movaps SAVED_XMM+112(%rsp), %xmm13
	movaps SAVED_XMM+128(%rsp), %xmm14
	movaps SAVED_XMM+144(%rsp), %xmm15
	add $FRAME, %rsp
	pop %r15
	pop %r14
	pop %r13
	pop %r12
	pop %rsi
	pop %rdi
	pop %rbp
	pop %rbx
	ret
	.seh_endproc
