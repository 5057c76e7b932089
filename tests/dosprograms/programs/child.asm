; The program that EXEC.COM starts: shows its command tail and the first FCB's
; name, writes CHILD.TXT, and ends with the exit code the tail asks for: "int20"
; ends through INT 20h, "ret" through a near return to the PSP, otherwise 4Ch
; with code 42.
%include "report.inc"

main:   say     "child tail: ["
        mov     si, 81h
        mov     cl, [80h]
        xor     ch, ch
        mov     bx, cx
        mov     byte [81h + bx], 0
        call    puts
        line    "]"
        say     "child FCB 1: ["
        mov     si, fcbname
        mov     cx, 11
        mov     di, 5Dh
.copy:  mov     al, [di]
        mov     [si], al
        inc     si
        inc     di
        loop    .copy
        mov     si, fcbname
        call    puts
        line    "]"
        ; Standard output is the parent's: this line lands in its file too.
        mov     dx, child_file
        xor     cx, cx
        dos     3Ch
        mov     bx, ax
        mov     dx, child_text
        mov     cx, child_end - child_text
        dos     40h
        dos     3Eh
        mov     si, 82h
        cmp     word [si], 'in'
        jne     .ret
        int     20h
.ret:   cmp     word [si], 're'
        jne     .code
        pop     ax              ; the return into start_program
        ret                     ; to PSP:0000, which holds INT 20h
.code:  mov     ax, 4C2Ah
        int     21h

fcbname times 12 db 0
child_file db   'CHILD.TXT', 0
child_text db   'written by the child', 13, 10
child_end:
