; Many interrupts, called with INT instructions and as C libraries call them (flags,
; CS and a return address pushed, then an IRET into the address the vector table
; holds): INT 10h function 03h and INT 21h function 30h, 20000 times each way. Every
; call comes back to its return address with the stack as it was and the answer in
; the registers.
%include "report.inc"

main:   mov     cx, 20000
.again: push    cx
        mov     [saved_sp], sp
        mov     ah, 03h         ; read the cursor: DX answers
        xor     bh, bh
        mov     bl, 10h
        call    through_vector
        cmp     sp, [saved_sp]
        check   e, "the stack after INT 10h"
        mov     ax, 3000h       ; the DOS version: AL answers
        mov     bl, 21h
        call    through_vector
        cmp     al, 5
        check   e, "the version after INT 21h"
        cmp     sp, [saved_sp]
        check   e, "the stack after INT 21h"
        mov     ah, 03h
        xor     bh, bh
        int     10h
        cmp     sp, [saved_sp]
        check   e, "the stack after an INT 10h instruction"
        mov     ax, 3000h
        int     21h
        cmp     al, 5
        check   e, "the version after an INT 21h instruction"
        pop     cx
        dec     cx
        jz      .done
        jmp     .again
.done:
        line    "20000 calls of each kind came back"
        ret

; through_vector: the interrupt BL with AX and BH as they stand, entered by IRET.
through_vector:
        push    ax
        xor     ax, ax
        mov     es, ax
        mov     al, bl
        xor     ah, ah
        shl     ax, 1
        shl     ax, 1
        mov     di, ax
        pop     ax
        pushf
        push    cs
        mov     si, .back
        push    si
        pushf                   ; the IRET frame: flags, the vector's CS and IP
        push    word [es:di + 2]
        push    word [es:di]
        iret
.back:  ret

saved_sp dw     0
