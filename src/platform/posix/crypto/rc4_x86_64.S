// RC4 for x86-64 with SSE4.1 (called from rc4.cpp).
//
//   void vaultpack_rc4_apply(uint32_t* state, uint8_t* data, size_t length,
//                            uint32_t* i, uint32_t* j);
//
// state is the permutation, one value per 32-bit entry; *i is the entry of the
// last step and *j is j, both 0..255. XORs the next length bytes of keystream
// into data, in place, and updates *i and *j. Single steps until the next i is
// a multiple of 16, whole rounds of 16 bytes, then single steps for the rest:
// one call for a whole piece, so that a piece whose length is not a multiple
// of 16 pays no call into the portable code for its ends.
//
// Why the rounds are shaped this way (figures in docs/performance.md):
// - Adds into 8-bit registers wrap at 256 by themselves, and the entries'
//   upper bits stay zero, so no index needs masking.
// - A read of S[i] placed after a store to S[j] waits for that store, whose
//   place is known only with j (a step that reads the next S[i] after its
//   own stores runs at two thirds of the speed). So each step reads S[i+3]
//   before its own stores, three steps before it is needed, and the chain
//   from one j to the next meets no store. When j lands on i+1, i+2 or i+3
//   (3 times in 256) one of the values read ahead is stale, and the step puts
//   the one it has just stored there in its place, out of line; one compare
//   tests all three.
// - A round's entries are addressed from one pointer to S[i] at its start
//   (rbp), at fixed offsets; rounds start at a multiple of 16, so only the
//   reads ahead of the round at 240 wrap.
// - The keystream bytes go straight from the table into two SSE registers,
//   eight each, and meet the data as one 16-byte XOR.
//
// Registers:
//   rdi  state           rsi  data          rdx  bytes left before the rounds
//   rcx  rounds left     r8   bytes left after them
//   r11  i (the round's first i in the rounds)
//   rbp  &S[i] of the round's first step
//   r9   j               r10d S[j]
//   eax, ebx, r12d, r13d S[i] and the three entries after it, in turn
//   edx  scratch in the rounds
//   xmm0, xmm2  the round's keystream; xmm1 the data
//   the pointers i and j are kept on the stack

        .text
        .globl  vaultpack_rc4_apply
        .type   vaultpack_rc4_apply, @function

// Step k of a round, i = r11 + k, with S[i] in si: reads S[i+3] into
// ahead, and when j lands on i+1, i+2 or i+3 mends the value read for it.
.macro STEP k, si, si8, si64, ahead
        addb    \si8, %r9b                       // j += S[i]
        movl    (%rdi,%r9,4), %r10d              // S[j]
.if \k < 13
        movl    4*(\k+3)(%rbp), \ahead           // S[i+3], read ahead
.else
        leal    (\k+3)(%r11), %edx               // i+3 wraps in the round at 240
        movzbl  %dl, %edx
        movl    (%rdi,%rdx,4), \ahead
.endif
        movl    %r10d, 4*\k(%rbp)                // S[i] = S[j]
        movl    \si, (%rdi,%r9,4)                // S[j] = S[i]
        leal    -(\k+1)(%r9), %edx
        subb    %r11b, %dl                       // j - (i+1), modulo 256
        cmpb    $2, %dl                          // did j land on i+1, i+2 or i+3?
        jbe     .Lmend\k
.Lmended\k:
        addb    %r10b, \si8                      // S[i] + S[j]
.if \k < 8
        pinsrb  $\k, (%rdi,\si64,4), %xmm0
.else
        pinsrb  $(\k - 8), (%rdi,\si64,4), %xmm2
.endif
.endm

// One step at any i = r11 (no read ahead): XORs its keystream byte into the
// data byte at rsi and moves rsi and i on, i wrapping at 256.
.macro SINGLE_STEP
        movl    (%rdi,%r11,4), %eax              // S[i]
        addb    %al, %r9b                        // j += S[i]
        movl    (%rdi,%r9,4), %r10d              // S[j]
        movl    %r10d, (%rdi,%r11,4)             // S[i] = S[j]
        movl    %eax, (%rdi,%r9,4)               // S[j] = S[i]
        addb    %r10b, %al                       // S[i] + S[j]
        movl    (%rdi,%rax,4), %r10d
        xorb    %r10b, (%rsi)
        incq    %rsi
        incb    %r11b
.endm

// The out-of-line part of step k: S[i+1 + dl] is the S[i] just stored there.
.macro MEND k, si, ahead1, ahead2, ahead3
.Lmend\k:
        cmpb    $1, %dl
        jb      1f
        je      2f
        movl    \si, \ahead3
        jmp     .Lmended\k
1:      movl    \si, \ahead1
        jmp     .Lmended\k
2:      movl    \si, \ahead2
        jmp     .Lmended\k
.endm

        .p2align 4
vaultpack_rc4_apply:
        .cfi_startproc
        pushq   %rbx
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset %rbx, 0
        pushq   %rbp
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset %rbp, 0
        pushq   %r12
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset %r12, 0
        pushq   %r13
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset %r13, 0
        pushq   %rcx                             // i, at 8(%rsp)
        .cfi_adjust_cfa_offset 8
        pushq   %r8                              // j, at (%rsp)
        .cfi_adjust_cfa_offset 8
        movl    (%rcx), %r11d
        incb    %r11b                            // the next i
        movl    (%r8), %r9d

.Llead:
        testq   %rdx, %rdx
        jz      .Ldone
        testl   $15, %r11d
        jz      .Lwhole
        SINGLE_STEP
        decq    %rdx
        jmp     .Llead

.Lwhole:
        movq    %rdx, %r8
        andq    $15, %r8
        movq    %rdx, %rcx
        shrq    $4, %rcx
        jz      .Ltail
        leaq    (%rdi,%r11,4), %rbp              // i is a multiple of 16
        movl    (%rbp), %eax                     // S[i] and the two after it
        movl    4(%rbp), %ebx
        movl    8(%rbp), %r12d

        .p2align 4
.Lround:
        pxor    %xmm0, %xmm0                     // no chain from round to round
        pxor    %xmm2, %xmm2
        STEP    0, %eax, %al, %rax, %r13d
        STEP    1, %ebx, %bl, %rbx, %eax
        STEP    2, %r12d, %r12b, %r12, %ebx
        STEP    3, %r13d, %r13b, %r13, %r12d
        STEP    4, %eax, %al, %rax, %r13d
        STEP    5, %ebx, %bl, %rbx, %eax
        STEP    6, %r12d, %r12b, %r12, %ebx
        STEP    7, %r13d, %r13b, %r13, %r12d
        STEP    8, %eax, %al, %rax, %r13d
        STEP    9, %ebx, %bl, %rbx, %eax
        STEP    10, %r12d, %r12b, %r12, %ebx
        STEP    11, %r13d, %r13b, %r13, %r12d
        STEP    12, %eax, %al, %rax, %r13d
        STEP    13, %ebx, %bl, %rbx, %eax
        STEP    14, %r12d, %r12b, %r12, %ebx
        STEP    15, %r13d, %r13b, %r13, %r12d
        punpcklqdq %xmm2, %xmm0
        movdqu  (%rsi), %xmm1
        pxor    %xmm1, %xmm0
        movdqu  %xmm0, (%rsi)
        addq    $16, %rsi
        addb    $16, %r11b                       // the next round's i, and its
        leaq    (%rdi,%r11,4), %rbp              // entries already in eax..r12d
        decq    %rcx
        jnz     .Lround

.Ltail:
        testq   %r8, %r8
        jz      .Ldone
        SINGLE_STEP
        decq    %r8
        jmp     .Ltail

.Ldone:
        decb    %r11b                            // back to the last step's i
        movq    8(%rsp), %rcx
        movl    %r11d, (%rcx)
        movq    (%rsp), %rcx
        movl    %r9d, (%rcx)
        // No keystream or state is left in the registers that are not
        // restored; the restored one holds the caller's own value.
        xorl    %eax, %eax
        xorl    %ecx, %ecx
        xorl    %edx, %edx
        xorl    %r8d, %r8d
        xorl    %r9d, %r9d
        xorl    %r10d, %r10d
        xorl    %r11d, %r11d
        pxor    %xmm0, %xmm0
        pxor    %xmm1, %xmm1
        pxor    %xmm2, %xmm2
        .cfi_remember_state
        addq    $16, %rsp
        .cfi_adjust_cfa_offset -16
        popq    %r13
        .cfi_adjust_cfa_offset -8
        .cfi_restore %r13
        popq    %r12
        .cfi_adjust_cfa_offset -8
        .cfi_restore %r12
        popq    %rbp
        .cfi_adjust_cfa_offset -8
        .cfi_restore %rbp
        popq    %rbx
        .cfi_adjust_cfa_offset -8
        .cfi_restore %rbx
        ret
        .cfi_restore_state

        MEND    0, %eax, %ebx, %r12d, %r13d
        MEND    1, %ebx, %r12d, %r13d, %eax
        MEND    2, %r12d, %r13d, %eax, %ebx
        MEND    3, %r13d, %eax, %ebx, %r12d
        MEND    4, %eax, %ebx, %r12d, %r13d
        MEND    5, %ebx, %r12d, %r13d, %eax
        MEND    6, %r12d, %r13d, %eax, %ebx
        MEND    7, %r13d, %eax, %ebx, %r12d
        MEND    8, %eax, %ebx, %r12d, %r13d
        MEND    9, %ebx, %r12d, %r13d, %eax
        MEND    10, %r12d, %r13d, %eax, %ebx
        MEND    11, %r13d, %eax, %ebx, %r12d
        MEND    12, %eax, %ebx, %r12d, %r13d
        MEND    13, %ebx, %r12d, %r13d, %eax
        MEND    14, %r12d, %r13d, %eax, %ebx
        MEND    15, %r13d, %eax, %ebx, %r12d
        .cfi_endproc
        .size   vaultpack_rc4_apply, .-vaultpack_rc4_apply

        .section .note.GNU-stack,"",@progbits
