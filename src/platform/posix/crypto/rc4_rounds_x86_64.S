// RC4 in rounds of 16 bytes for x86-64 with SSE4.1 (called from rc4.cpp).
//
//   void vaultpack_rc4_rounds(uint32_t* state, uint8_t* data, size_t rounds,
//                             uint32_t* position);
//
// state is the permutation, one value per 32-bit entry. position[0] is i, the
// entry of the next step, and must be a multiple of 16; position[1] is j.
// Each round XORs 16 keystream bytes into data; position is updated.
//
// Why it is shaped this way (figures in docs/performance.md):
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
//   rdi  state           rsi  data          rcx  rounds left
//   r11  i               r9   j             r10d S[j]
//   eax, ebx             S[i] and S[i+1], in turn
//   edx  scratch         xmm0, xmm2  the round's keystream; xmm1 the data

        .text
        .globl  vaultpack_rc4_rounds
        .type   vaultpack_rc4_rounds, @function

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

// The out-of-line part of step k: S[i+1] is the S[i] just stored there.
.macro MEND k, si, ahead
.Lmend\k:
        movl    \si, \ahead
        jmp     .Lmended\k
.endm

        .p2align 4
vaultpack_rc4_rounds:
        .cfi_startproc
        pushq   %rbx
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset %rbx, 0
        pushq   %rcx
        .cfi_adjust_cfa_offset 8
        movq    %rdx, %rcx
        testq   %rcx, %rcx
        jz      .Lreturn
        movq    (%rsp), %rdx
        movl    (%rdx), %r11d                    // i, a multiple of 16
        movl    4(%rdx), %r9d                    // j
        movl    (%rdi,%r11,4), %eax              // S[i]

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

        movq    (%rsp), %rdx
        movl    %r11d, (%rdx)
        movl    %r9d, 4(%rdx)
        // No keystream or state is left in the registers that are not
        // restored; the restored ones hold the caller's own values.
        xorl    %eax, %eax
        xorl    %r9d, %r9d
        xorl    %r10d, %r10d
        pxor    %xmm0, %xmm0
        pxor    %xmm1, %xmm1
        pxor    %xmm2, %xmm2
.Lreturn:
        .cfi_remember_state
        popq    %rcx
        .cfi_adjust_cfa_offset -8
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
        .size   vaultpack_rc4_rounds, .-vaultpack_rc4_rounds

        .section .note.GNU-stack,"",@progbits
