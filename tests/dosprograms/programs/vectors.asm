; Vectors and small queries: 25h sets an interrupt vector that 35h then answers and
; an INT instruction reaches; the Ctrl-C check flag (33h) is kept; the DOS version
; (30h); the memory size of INT 12h; ending through function 00h.
%include "report.inc"

main:   ; INT 60h onto a handler of ours, then back.
        mov     ax, 3560h
        int     21h
        mov     [old_60], bx
        mov     [old_60 + 2], es
        mov     dx, handler
        mov     ax, 2560h
        int     21h
        mov     ax, 3560h
        int     21h
        cmp     bx, handler
        check   e, "35h answers the offset 25h set"
        mov     ax, es
        mov     dx, cs
        cmp     ax, dx
        check   e, "35h answers the segment 25h set"
        mov     byte [called], 0
        mov     ax, 1234h
        int     60h
        value   "AX from the handler", ax
        mov     al, [called]
        xor     ah, ah
        value   "handler calls", ax
        push    ds
        lds     dx, [old_60]
        mov     ax, 2560h
        int     21h
        pop     ds
        ; The Ctrl-C check flag: set, read back, restored.
        mov     ax, 3300h
        int     21h
        mov     [old_break], dl
        mov     ax, 3301h
        mov     dl, 1
        int     21h
        mov     ax, 3300h
        int     21h
        xor     dh, dh
        value   "break checking after set", dx
        mov     ax, 3301h
        mov     dl, 0
        int     21h
        mov     ax, 3300h
        int     21h
        xor     dh, dh
        value   "break checking after clear", dx
        mov     ax, 3301h
        mov     dl, [old_break]
        int     21h
        ; The version: 5.0.
        mov     ax, 3000h
        int     21h
        value   "version", ax
        ; Conventional memory in KB.
        int     12h
        value   "INT 12h", ax
        ; Function 00h ends the program (CS is the PSP): the failure count does not
        ; matter past here, so the checks above print FAIL and end through 4Ch instead.
        cmp     word [failures], 0
        jne     .checked
        line    "ending through function 00h"
        mov     ah, 00h
        int     21h
        line    "FAIL function 00h came back"
.checked:
        ret

handler:
        inc     byte [cs:called]
        add     ax, 1111h
        iret

old_60  dw      0, 0
old_break db    0
called  db      0
