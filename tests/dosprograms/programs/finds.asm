; Find first and next with the DTA: patterns with "*" and "?", the attribute mask
; (directories, "." and ".." among them, only when asked for), what the DTA holds for a file,
; and the error once no file is left. The names found are listed sorted, as the
; order of a directory is its file system's.
%include "report.inc"

main:   ; The files to find.
        mov     si, names
.make:  cmp     byte [si], 0
        je      .made
        mov     dx, si
        xor     cx, cx
        dos     3Ch
        mov     bx, ax
        mov     dx, si
        mov     cx, 3           ; three bytes each: the size shows in the DTA
        dos     40h
        dos     3Eh
.skip:  lodsb
        or      al, al
        jnz     .skip
        jmp     .make
.made:  mov     dx, sub_name
        dos     39h
        status  "mkdir SUB"
        ; The DTA: ours from now on, and function 2Fh answers it.
        mov     dx, dta
        dos     1Ah
        dos     2Fh
        mov     ax, es
        mov     dx, ds
        cmp     ax, dx
        check   e, "DTA segment"
        cmp     bx, dta
        check   e, "DTA offset"

        mov     dx, pat_txt
        xor     cx, cx
        call    list
        mov     dx, pat_all
        xor     cx, cx
        call    list
        mov     dx, pat_all
        mov     cx, 10h
        call    list
        mov     dx, pat_q1
        xor     cx, cx
        call    list
        mov     dx, pat_q2
        xor     cx, cx
        call    list
        mov     dx, pat_noext
        xor     cx, cx
        call    list
        mov     dx, pat_star_ext
        xor     cx, cx
        call    list
        mov     dx, pat_none
        xor     cx, cx
        call    list
        mov     dx, pat_nodir
        xor     cx, cx
        call    list

        ; One file in full: attribute, size and name as the DTA holds them.
        mov     dx, one_name
        xor     cx, cx
        dos     4Eh
        status  "find B.DAT"
        mov     al, [dta + 15h]
        xor     ah, ah
        value   "attribute", ax
        mov     ax, [dta + 1Ah]
        value   "size", ax
        mov     ax, [dta + 1Ch]
        value   "size high", ax
        say     "name: "
        mov     si, dta + 1Eh
        call    putzln
        mov     ax, [dta + 18h]
        mov     cl, 9
        shr     ax, cl
        cmp     ax, 20          ; a file made now is dated after 1999
        check   a, "file date year"
        ; A subdirectory found with attribute 10h.
        mov     dx, sub_name
        mov     cx, 10h
        dos     4Eh
        status  "find SUB"
        mov     al, [dta + 15h]
        xor     ah, ah
        value   "attribute", ax
        ; Find next after the last name keeps answering no more files.
        dos     4Fh
        status  "next after SUB"
        dos     4Fh
        status  "next again"
        ret

; list: find first with DX = pattern, CX = attributes, and the names it finds,
; sorted, on one line: "PATTERN attr XX: NAME NAME ... (n)", or the error.
list:   push    cx
        push    dx
        mov     si, dx
        call    puts
        say     " attr "
        mov     al, cl
        call    puthexb
        say     ":"
        mov     word [count], 0
        mov     di, found
        pop     dx
        pop     cx
        dos     4Eh
        jnc     .got
        say     " error "
        call    puthex
        call    crlf
        ret
.got:   ; Copy the 13 bytes of the name into the next slot.
        mov     si, dta + 1Eh
        mov     cx, 13
        rep     movsb
        inc     word [count]
        cmp     word [count], 20
        jae     .sort
        dos     4Fh
        jnc     .got
        cmp     ax, 12h
        check   e, "no more files is error 12h"
.sort:  ; Selection sort of the slots, byte-wise.
        mov     cx, [count]
        mov     bx, found
.outer: cmp     cx, 1
        jbe     .print
        mov     di, bx          ; smallest so far
        mov     si, bx
        mov     dx, cx
.inner: dec     dx
        jz      .swap
        add     si, 13
        push    si
        push    di
        push    cx
        mov     cx, 13
        repe    cmpsb
        pop     cx
        pop     di
        pop     si
        jae     .inner
        mov     di, si
        jmp     .inner
.swap:  push    cx
        mov     si, bx
        mov     cx, 13
.xchg:  mov     al, [si]
        xchg    al, [di]
        mov     [si], al
        inc     si
        inc     di
        loop    .xchg
        pop     cx
        add     bx, 13
        dec     cx
        jmp     .outer
.print: mov     cx, [count]
        mov     si, found
.each:  jcxz    .done
        say     " "
        call    puts
        add     si, 13
        dec     cx
        jmp     .each
.done:  say     " ("
        mov     ax, [count]
        call    puthex
        say     ")"
        call    crlf
        ret

names   db      'A.TXT', 0, 'B.TXT', 0, 'B.DAT', 0, 'AB.TXT', 0, 'ABC', 0
        db      'LONGNAME.TX', 0, 0
sub_name db     'SUB', 0
one_name db     'B.DAT', 0
pat_txt db      '*.TXT', 0
pat_all db      '*.*', 0
pat_q1  db      '?.TXT', 0
pat_q2  db      'A?.*', 0
pat_noext db    'ABC.', 0
pat_star_ext db 'LONG*.T*', 0
pat_none db     '*.XYZ', 0
pat_nodir db    'NODIR\*.*', 0
count   dw      0
dta     times 128 db 0
found:
