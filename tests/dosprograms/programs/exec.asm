; EXEC (4B00h) and exit codes (4Dh): CHILD.COM started three times with a command
; tail and FCBs, ending through 4Ch, INT 20h and a return; a missing program is
; error 2.
%include "report.inc"

main:   pop     ax              ; the return address, onto the program's own stack
        mov     sp, stack_top
        push    ax
        mov     bx, (end_of_program - $$ + 100h + 15) / 16
        dos     4Ah
        status  "shrink for exec"
        mov     ax, cs
        mov     [params + 4], ax
        mov     [params + 8], ax
        mov     [params + 12], ax
        mov     si, tail_code
        mov     di, fcb_code
        call    run_child
        mov     si, tail_int20
        mov     di, fcb_int20
        call    run_child
        mov     si, tail_ret
        mov     di, fcb_ret
        call    run_child
        mov     dx, missing
        mov     bx, params
        mov     ax, 4B00h
        int     21h
        status  "exec a missing program"
        ret

; run_child: CHILD.COM with the command tail at SI (length byte, text, CR) and the
; first FCB at DI.
run_child:
        mov     [params + 2], si
        mov     [params + 6], di
        mov     dx, child
        mov     bx, params
        mov     [saved_sp], sp
        mov     ax, 4B00h
        int     21h
        mov     bx, cs          ; DOS 2 kept no register but CS:IP
        mov     ds, bx
        mov     ss, bx
        mov     sp, [saved_sp]
        status  "exec CHILD.COM"
        dos     4Dh
        value   "exit code word", ax
        ret

child   db      'CHILD.COM', 0
missing db      'NOCHILD.COM', 0
tail_code db    12, ' hello world', 13
tail_int20 db   6, ' int20', 13
tail_ret db     4, ' ret', 13
saved_sp dw     0
params  dw      0               ; environment: the parent's
        dw      0, 0            ; command tail
        dw      0, 0
        dw      fcb2, 0
fcb_code db     0, 'HELLO      '
        times 25 db 0
fcb_int20 db    0, 'INT20      '
        times 25 db 0
fcb_ret db      0, 'RET        '
        times 25 db 0
fcb2    db      0, '           '
        times 25 db 0
        times 256 db 0
stack_top:
end_of_program:
