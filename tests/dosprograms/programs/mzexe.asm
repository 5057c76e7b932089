; An MZ .EXE with three segments and relocations: the loader's registers (DS and
; ES at the PSP, SS:SP and CS:IP from the header), a relocated segment value and a
; relocated far call, the command tail, the top of memory in the PSP, and the
; program's own path after the environment. Ends with exit code 3 through 4Ch.
        cpu     8086

        org     0
%define C(x) ((x) - code_base)
%define F(x) ((x) - far_base)
%define D(x) ((x) - data_base)
        db      'MZ'
        dw      file_size % 512
        dw      (file_size + 511) / 512
        dw      (relocs_end - relocs) / 4
        dw      header_size / 16
        dw      40h             ; paragraphs needed beyond the image
        dw      0FFFFh          ; and wanted
        dw      stack_para
        dw      stack_top - stack_base
        dw      0
        dw      C(start)
        dw      code_para
        dw      relocs
        dw      0
relocs: dw      C(fix_data) + 1, code_para
        dw      C(fix_far) + 3, code_para
        dw      C(fix_stack) + 1, code_para
relocs_end:
        align   16, db 0
header_end:
header_size equ header_end - $$

code_base:
code_para equ (code_base - header_end) / 16
start:  mov     [cs:C(psp)], ds
        mov     ax, es
        mov     bx, ds
        cmp     ax, bx
        mov     al, 'y'
        je      .es
        mov     al, 'n'
.es:    mov     [cs:C(es_is_psp)], al
        mov     [cs:C(entry_sp)], sp
        mov     [cs:C(entry_ss)], ss
fix_data:
        mov     ax, data_para   ; relocated: the data segment
        mov     ds, ax
        mov     dx, D(msg_start)
        call    print
        ; DS at the start was the PSP: it begins with INT 20h.
        mov     es, [cs:C(psp)]
        mov     ax, [es:0]
        mov     si, D(msg_psp)
        call    show
        mov     al, [cs:C(es_is_psp)]
        mov     [D(es_char)], al
        mov     dx, D(msg_es)
        call    print
        ; The code segment is the PSP's plus 10h plus its place in the image.
        mov     ax, cs
        sub     ax, [cs:C(psp)]
        mov     si, D(msg_cs)
        call    show
        mov     ax, [cs:C(entry_ss)]
        sub     ax, [cs:C(psp)]
        mov     si, D(msg_ss)
        call    show
        mov     ax, [cs:C(entry_sp)]
        mov     si, D(msg_sp)
        call    show
fix_stack:
        mov     ax, stack_para  ; relocated: the stack segment
        sub     ax, [cs:C(psp)]
        mov     si, D(msg_stack_reloc)
        call    show
fix_far:
        call    far_para:F(far_routine)
        sub     ax, [cs:C(psp)]
        mov     si, D(msg_far)
        call    show
        ; The top of memory in the PSP.
        mov     es, [cs:C(psp)]
        cmp     word [es:2], 9000h
        mov     al, 'y'
        jae     .top
        mov     al, 'n'
.top:   mov     [D(top_char)], al
        mov     dx, D(msg_top)
        call    print
        ; The command tail.
        mov     dx, D(msg_tail)
        call    print
        mov     cl, [es:80h]
        xor     ch, ch
        mov     si, 81h
.tail:  jcxz    .tailed
        mov     dl, [es:si]
        mov     ah, 02h
        int     21h
        inc     si
        dec     cx
        jmp     .tail
.tailed:
        mov     dx, D(msg_close)
        call    print
        ; The environment ends with two zeros, a count of 1 and the program's path.
        mov     es, [es:2Ch]
        xor     si, si
.var:   cmp     byte [es:si], 0
        je      .vars_end
.skip:  inc     si
        cmp     byte [es:si], 0
        jne     .skip
        inc     si
        jmp     .var
.vars_end:
        inc     si
        mov     ax, [es:si]
        push    si
        mov     si, D(msg_count)
        call    show
        pop     si
        add     si, 2
        mov     dx, D(msg_path)
        call    print
.path:  mov     dl, [es:si]
        or      dl, dl
        jz      .pathed
        mov     ah, 02h
        int     21h
        inc     si
        jmp     .path
.pathed:
        mov     dx, D(msg_close)
        call    print
        mov     ax, 4C03h
        int     21h

; print: the $-terminated text at DS:DX.
print:  mov     ah, 09h
        int     21h
        ret

; show: the $-terminated label at DS:SI, then AX in hex and a line end.
show:   push    ax
        mov     dx, si
        call    print
        pop     ax
        mov     cx, 4
.digit: push    cx
        mov     cl, 4
        rol     ax, cl
        pop     cx
        push    ax
        and     al, 0Fh
        add     al, '0'
        cmp     al, '9'
        jbe     .put
        add     al, 'A' - '9' - 1
.put:   mov     dl, al
        mov     ah, 02h
        int     21h
        pop     ax
        loop    .digit
        mov     dx, D(msg_crlf)
        jmp     print

psp     dw      0
entry_sp dw     0
entry_ss dw     0
es_is_psp db    0

        align   16, db 0
far_base:
far_para equ (far_base - header_end) / 16
far_routine:
        mov     ax, cs
        retf

        align   16, db 0
data_base:
data_para equ (data_base - header_end) / 16
msg_start db    'MZ program started', 13, 10, '$'
msg_psp db      'word at PSP:0: $'
msg_es  db      'ES at the PSP: '
es_char db      '?', 13, 10, '$'
msg_cs  db      'CS less PSP: $'
msg_ss  db      'SS less PSP: $'
msg_sp  db      'SP: $'
msg_stack_reloc db 'relocated stack segment less PSP: $'
msg_far db      'far call answered CS less PSP: $'
msg_top db      'top of memory above 576 KB: '
top_char db     '?', 13, 10, '$'
msg_tail db     'tail: [$'
msg_close db    ']', 13, 10, '$'
msg_count db    'strings after the environment: $'
msg_path db     'path: [$'
msg_crlf db     13, 10, '$'

        align   16, db 0
stack_base:
stack_para equ (stack_base - header_end) / 16
        times 256 db 0
stack_top:
file_size equ stack_top - $$
