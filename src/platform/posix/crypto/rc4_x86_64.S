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
// - Each step reads S[i+1] before its own stores, so the next step's add into
//   j never waits for them. When j lands on i+1 (1 time in 256) the value read
//   is stale, and the step takes the one it has just stored there, out of line.
//   Reading further ahead made rounds faster on an idle core but slower on a
//   busy one (more of those out-of-line mends), so one entry it is.
// - Rounds start at a multiple of 16, so S[i+1] needs no wrap except in the
//   last step of the round at 240.
// - The keystream bytes go straight from the table into two SSE registers,
//   eight each, and meet the data as one 16-byte XOR.
//
// Registers:
//   rdi  state           rsi  data          rdx  bytes left before the rounds
//   rcx  rounds left     r8   bytes left after them
//   r11  i               r9   j             r10d S[j]
//   eax, ebx             S[i] and S[i+1], in turn
//   edx  scratch in the rounds
//   xmm0, xmm2  the round's keystream; xmm1 the data
//   the pointers i and j are kept on the stack

        .text
        .globl  vaultpack_rc4_apply
        .type   vaultpack_rc4_apply, @function

// One step at i = r11, the round's step k, with S[i] in si; reads S[i+1] into
// ahead and leaves r11 at i+1 (0 after the last step of the round at 240).
.macro STEP k, si, si8, si64, ahead
        addb    \si8, %r9b                       // j += S[i]
        movl    (%rdi,%r9,4), %r10d              // S[j]
.if \k < 15
        movl    4(%rdi,%r11,4), \ahead           // S[i+1], read ahead
.else
        leal    1(%r11), %edx                    // i+1 wraps in the round at 240
        movzbl  %dl, %edx
        movl    (%rdi,%rdx,4), \ahead
.endif
        movl    %r10d, (%rdi,%r11,4)             // S[i] = S[j]
        movl    \si, (%rdi,%r9,4)                // S[j] = S[i]
.if \k < 15
        incl    %r11d
        cmpl    %r11d, %r9d                      // did j land on i+1?
.else
        movl    %edx, %r11d
        cmpl    %edx, %r9d
.endif
        je      .Lmend\k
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

// The out-of-line part of step k: S[i+1] is the S[i] just stored there.
.macro MEND k, si, ahead
.Lmend\k:
        movl    \si, \ahead
        jmp     .Lmended\k
.endm

        .p2align 4
vaultpack_rc4_apply:
        .cfi_startproc
        pushq   %rbx
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset %rbx, 0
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
        movl    (%rdi,%r11,4), %eax              // S[i], i a multiple of 16

        .p2align 4
.Lround:
        pxor    %xmm0, %xmm0                     // no chain from round to round
        pxor    %xmm2, %xmm2
        STEP    0, %eax, %al, %rax, %ebx
        STEP    1, %ebx, %bl, %rbx, %eax
        STEP    2, %eax, %al, %rax, %ebx
        STEP    3, %ebx, %bl, %rbx, %eax
        STEP    4, %eax, %al, %rax, %ebx
        STEP    5, %ebx, %bl, %rbx, %eax
        STEP    6, %eax, %al, %rax, %ebx
        STEP    7, %ebx, %bl, %rbx, %eax
        STEP    8, %eax, %al, %rax, %ebx
        STEP    9, %ebx, %bl, %rbx, %eax
        STEP    10, %eax, %al, %rax, %ebx
        STEP    11, %ebx, %bl, %rbx, %eax
        STEP    12, %eax, %al, %rax, %ebx
        STEP    13, %ebx, %bl, %rbx, %eax
        STEP    14, %eax, %al, %rax, %ebx
        STEP    15, %ebx, %bl, %rbx, %eax
        punpcklqdq %xmm2, %xmm0
        movdqu  (%rsi), %xmm1
        pxor    %xmm1, %xmm0
        movdqu  %xmm0, (%rsi)
        addq    $16, %rsi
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
        popq    %rbx
        .cfi_adjust_cfa_offset -8
        .cfi_restore %rbx
        ret
        .cfi_restore_state

        MEND    0, %eax, %ebx
        MEND    1, %ebx, %eax
        MEND    2, %eax, %ebx
        MEND    3, %ebx, %eax
        MEND    4, %eax, %ebx
        MEND    5, %ebx, %eax
        MEND    6, %eax, %ebx
        MEND    7, %ebx, %eax
        MEND    8, %eax, %ebx
        MEND    9, %ebx, %eax
        MEND    10, %eax, %ebx
        MEND    11, %ebx, %eax
        MEND    12, %eax, %ebx
        MEND    13, %ebx, %eax
        MEND    14, %eax, %ebx
        MEND    15, %ebx, %eax
        .cfi_endproc
        .size   vaultpack_rc4_apply, .-vaultpack_rc4_apply

        .section .note.GNU-stack,"",@progbits
