// The stand-in game's own machine code: the drop and store functions whose
// refusal paths the plugin rewrites, and the call thunk that watches the
// callee-saved registers across a call into them.
//
// The bytes at the rewritten offsets are fixed, so each function lives in a
// block laid out with .org from its own start, and instructions for which
// the assembler would pick another encoding are spelled out with .byte.

    .intel_syntax noprefix
    .text

// bool StandIn_DropItem(InventoryEntry* entry, int refuse)
// A refused drop tail-jumps to the notification with (text, 0, 1); an
// allowed one hands the entry to StandIn_DropAllowed. Returns 1 for
// "dropped", and whatever the notification leaves in al otherwise.
    .globl  StandIn_DropItem
    .def    StandIn_DropItem; .scl 2; .type 32; .endef
    .p2align 4
    .seh_proc StandIn_DropItem
StandIn_DropItem:
    push    rbx
    .seh_pushreg rbx
    push    rbp
    .seh_pushreg rbp
    sub     rsp, 0x48
    .seh_stackalloc 0x48
    mov     [rsp+0x40], r14                 // r14's save slot
    .seh_savereg r14, 0x40
    .seh_endprologue
    mov     rbx, rcx
    mov     ebp, edx
    call    StandIn_BeforeDrop              // uses the frame's home area
    mov     r14, rbx                        // the entry, in r14 from here on
    test    ebp, ebp
    jz      .Ldrop_allowed
    .org    StandIn_DropItem + 0x3D, 0x90
    mov     rcx, [rip + StandIn_WarningText]     // 0x3D: 48 8B 0D disp32
    mov     r8b, 1                               // 0x44: 41 B0 01
    .byte   0x33, 0xD2                           // 0x47: xor edx, edx
    mov     r14, [rsp+0x40]                      // 0x49: 4C 8B 74 24 40
    add     rsp, 0x48                            // 0x4E: 48 83 C4 48
    pop     rbp                                  // 0x52
    pop     rbx                                  // 0x53
    .byte   0xE9                                 // 0x54: tail jump
    .long   StandIn_ShowNotification - (. + 4)
.Ldrop_allowed:                                  // 0x59
    mov     rcx, r14
    call    StandIn_DropAllowed
    mov     eax, 1
    mov     r14, [rsp+0x40]                 // the epilogue does not reload r14
    jmp     .Ldrop_epilogue
    .org    StandIn_DropItem + 0x108, 0xCC
.Ldrop_epilogue:
    add     rsp, 0x48                            // 0x108
    pop     rbp
    pop     rbx
    ret
    .seh_endproc

// bool StandIn_StoreItem(InventoryEntry* entry, uintptr_t value, uint8_t flag)
// Always refuses: calls the notification with (text, value, flag) and goes
// on to mark the store refused. Returns 0.
    .globl  StandIn_StoreItem
    .def    StandIn_StoreItem; .scl 2; .type 32; .endef
    .p2align 4
    .seh_proc StandIn_StoreItem
StandIn_StoreItem:
    push    rbx
    .seh_pushreg rbx
    push    rsi
    .seh_pushreg rsi
    push    rdi
    .seh_pushreg rdi
    push    r12
    .seh_pushreg r12
    sub     rsp, 0x38
    .seh_stackalloc 0x38
    .seh_endprologue
    mov     r12, rcx                        // the entry, in r12 from here on
    mov     rsi, rdx
    mov     edi, r8d
    mov     byte ptr [rsp+0x20], 0
    call    StandIn_BeforeStore             // leaves rdx and r8 undefined
    mov     rdx, rsi                        // the notification's second and
    movzx   r8d, dil                        // third arguments
    lea     rbx, [r12+8]
    jmp     .Lstore_refuse
    .org    StandIn_StoreItem + 0x3A4, 0xCC
.Lstore_refuse:
    mov     rcx, [rip + StandIn_WarningText]     // 0x3A4: 48 8B 0D disp32
    .byte   0xE8                                 // 0x3AB: call the notification
    .long   StandIn_ShowNotification - (. + 4)
    mov     byte ptr [rsp+0x20], 1               // 0x3B0: C6 44 24 20 01
    .byte   0xE9                                 // 0x3B5: jmp rel32
    .long   .Lstore_done - (. + 4)
    int3
.Lstore_done:
    movzx   eax, byte ptr [rsp+0x20]
    xor     eax, 1
    add     rsp, 0x38
    pop     r12
    pop     rdi
    pop     rsi
    pop     rbx
    ret
    .seh_endproc

// uint64_t StandIn_CallChecked(void* function, uint64_t a1, uint64_t a2,
//                              uint64_t a3, RegisterReport* report)
// Calls function(a1, a2, a3) with the values of StandIn_KnownRegisters in
// rbx, rbp, rdi, rsi, r12, r13, r14, r15, then writes what those registers
// and rsp hold after the return into report (eight values, rsp after the
// return, rsp before the call). The caller's own registers are put back.
    .globl  StandIn_CallChecked
    .def    StandIn_CallChecked; .scl 2; .type 32; .endef
    .p2align 4
    .seh_proc StandIn_CallChecked
StandIn_CallChecked:
    push    rbx
    .seh_pushreg rbx
    push    rbp
    .seh_pushreg rbp
    push    rdi
    .seh_pushreg rdi
    push    rsi
    .seh_pushreg rsi
    push    r12
    .seh_pushreg r12
    push    r13
    .seh_pushreg r13
    push    r14
    .seh_pushreg r14
    push    r15
    .seh_pushreg r15
    sub     rsp, 0x28
    .seh_stackalloc 0x28
    .seh_endprologue
    mov     rax, [rsp + 0x28 + 8*8 + 8 + 0x20]   // the fifth argument
    mov     [rip + .Lreport], rax
    mov     [rip + .Lrsp_before], rsp
    mov     r10, rcx
    mov     rcx, rdx
    mov     rdx, r8
    mov     r8, r9
    mov     rbx, [rip + StandIn_KnownRegisters + 0x00]
    mov     rbp, [rip + StandIn_KnownRegisters + 0x08]
    mov     rdi, [rip + StandIn_KnownRegisters + 0x10]
    mov     rsi, [rip + StandIn_KnownRegisters + 0x18]
    mov     r12, [rip + StandIn_KnownRegisters + 0x20]
    mov     r13, [rip + StandIn_KnownRegisters + 0x28]
    mov     r14, [rip + StandIn_KnownRegisters + 0x30]
    mov     r15, [rip + StandIn_KnownRegisters + 0x38]
    call    r10
    mov     r11, [rip + .Lreport]
    mov     [r11 + 0x00], rbx
    mov     [r11 + 0x08], rbp
    mov     [r11 + 0x10], rdi
    mov     [r11 + 0x18], rsi
    mov     [r11 + 0x20], r12
    mov     [r11 + 0x28], r13
    mov     [r11 + 0x30], r14
    mov     [r11 + 0x38], r15
    mov     [r11 + 0x40], rsp
    mov     rsp, [rip + .Lrsp_before]
    mov     [r11 + 0x48], rsp
    add     rsp, 0x28
    pop     r15
    pop     r14
    pop     r13
    pop     r12
    pop     rsi
    pop     rdi
    pop     rbp
    pop     rbx
    ret
    .seh_endproc

    .data
    .p2align 3
    .globl  StandIn_KnownRegisters
StandIn_KnownRegisters:
    .quad   0x0B0B0B0B0B0B0B01, 0x0B0B0B0B0B0B0B02, 0x0B0B0B0B0B0B0B03, 0x0B0B0B0B0B0B0B04
    .quad   0x0B0B0B0B0B0B0B05, 0x0B0B0B0B0B0B0B06, 0x0B0B0B0B0B0B0B07, 0x0B0B0B0B0B0B0B08
.Lreport:
    .quad   0
.Lrsp_before:
    .quad   0
