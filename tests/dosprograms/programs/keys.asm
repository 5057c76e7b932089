; The keyboard: standard input is the console device; keys stored in the BIOS buffer
; with INT 16h function 05h come back through the check calls (01h, 11h) without
; being taken and through the read calls (00h, 10h) in order, and through the DOS
; console calls (0Bh, 08h); the shift state answers; an empty buffer checks as empty.
%include "report.inc"

main:   ; Standard input is the console, not redirected: a device with bits 0 (console
        ; input) and 7 (a device).
        xor     bx, bx
        mov     ax, 4400h
        int     21h
        status  "ioctl stdin"
        mov     ax, dx
        and     ax, 0081h
        value   "stdin info", ax
        ; Empty at the start: 01h sets ZF.
        mov     ah, 01h
        int     16h
        check   z, "the buffer is empty at the start"
        mov     ah, 05h
        mov     cx, 1E61h       ; 'a'
        int     16h
        xor     ah, ah
        value   "store a", ax
        mov     ah, 05h
        mov     cx, 4800h       ; Up arrow
        int     16h
        mov     ah, 05h
        mov     cx, 8500h       ; F11, an extended key
        int     16h
        mov     ah, 05h
        mov     cx, 1C0Dh       ; Enter
        int     16h
        mov     ah, 01h
        int     16h
        check   nz, "01h sees a key"
        value   "01h", ax
        mov     ah, 01h         ; the key is still there
        int     16h
        value   "01h again", ax
        mov     ah, 00h
        int     16h
        value   "00h", ax
        mov     ah, 11h
        int     16h
        check   nz, "11h sees a key"
        value   "11h", ax
        mov     ah, 10h
        int     16h
        value   "10h", ax
        mov     ah, 10h         ; F11 through the extended read
        int     16h
        value   "10h F11", ax
        mov     ah, 00h
        int     16h
        value   "00h Enter", ax
        mov     ah, 01h
        int     16h
        check   z, "the buffer is empty again"
        ; The shift state: no key held.
        mov     ah, 02h
        int     16h
        and     al, 0Fh
        xor     ah, ah
        value   "shift state", ax
        ; A key stored for DOS: function 08h reads it, 0Bh saw it first.
        mov     ah, 05h
        mov     cx, 2C7Ah       ; 'z'
        int     16h
        dos     0Bh
        xor     ah, ah
        value   "0Bh", ax
        dos     08h
        xor     ah, ah
        value   "08h", ax
        dos     0Bh
        xor     ah, ah
        value   "0Bh after", ax
        ; Function 06h with DL = FFh: no key, ZF set.
        mov     dl, 0FFh
        dos     06h
        check   z, "06h finds no key"
        ret
