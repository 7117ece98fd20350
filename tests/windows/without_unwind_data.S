/* SPDX-License-Identifier: MIT */
/* A DLL with one function written without unwind data (no .seh_proc): the
 * unwind data check must find the gap it leaves in .text. */
	.text
	.globl DllEntry
	.def DllEntry; .scl 2; .type 32; .endef
	.seh_proc DllEntry
DllEntry:
	.seh_endprologue
	mov $1, %eax
	ret
	.seh_endproc

	.p2align 4
	.globl WithoutUnwindData
	.def WithoutUnwindData; .scl 2; .type 32; .endef
WithoutUnwindData:
	sub $8, %rsp
	fld1
	fstpl (%rsp)
	movsd (%rsp), %xmm0
	add $8, %rsp
	ret
