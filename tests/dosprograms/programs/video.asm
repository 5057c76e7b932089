; INT 10h text services: the mode and adapter queries, mode 3 set, the cursor,
; writing and reading characters with attributes, teletype, scrolling, and text
; memory at B800:0000 seen by the BIOS calls and the other way round. The screen is
; the test's means; what the program reads back goes to standard output.
%include "report.inc"

main:   mov     ax, 0003h
        int     10h
        mov     ah, 0Fh
        int     10h
        push    ax
        xor     ah, ah
        value   "mode", ax
        pop     ax
        mov     al, ah
        xor     ah, ah
        value   "columns", ax
        xor     bh, bh
        mov     bl, bh
        value   "page", bx
        ; The display combination call names a VGA with a colour display.
        mov     ax, 1A00h
        int     10h
        xor     ah, ah
        value   "1A00 answer", ax
        xor     bh, bh
        value   "display", bx
        ; The EGA information call: colour, 256 KB.
        mov     ah, 12h
        mov     bl, 10h
        int     10h
        xor     bh, bh
        value   "EGA memory", bx
        ; Set and read the cursor.
        mov     ah, 02h
        xor     bh, bh
        mov     dx, 050Ah       ; row 5, column 10
        int     10h
        mov     ah, 03h
        xor     bh, bh
        int     10h
        value   "cursor", dx
        ; Write three 'X' in attribute 1Eh, read the first back.
        mov     ax, 0958h
        mov     bx, 001Eh
        mov     cx, 3
        int     10h
        mov     ah, 03h
        xor     bh, bh
        int     10h
        value   "cursor after 09h", dx
        mov     ah, 08h
        xor     bh, bh
        int     10h
        value   "char and attribute", ax
        ; The same cells in text memory: row 5, column 10 to 12.
        push    ds
        mov     ax, 0B800h
        mov     ds, ax
        mov     si, (5 * 80 + 10) * 2
        mov     ax, [si]
        mov     bx, [si + 4]
        mov     cx, [si + 6]
        pop     ds
        value   "memory at 5,10", ax
        value   "memory at 5,12", bx
        value   "memory at 5,13", cx
        ; 0Ah writes the character and keeps the attribute.
        mov     ah, 02h
        xor     bh, bh
        mov     dx, 050Bh
        int     10h
        mov     ax, 0A59h       ; 'Y'
        xor     bh, bh
        mov     cx, 1
        int     10h
        mov     ah, 08h
        xor     bh, bh
        int     10h
        value   "after 0Ah", ax
        ; A cell written in memory is what 08h reads.
        push    ds
        mov     ax, 0B800h
        mov     ds, ax
        mov     word [(7 * 80 + 3) * 2], 4F41h  ; 'A' white on red
        pop     ds
        mov     ah, 02h
        xor     bh, bh
        mov     dx, 0703h
        int     10h
        mov     ah, 08h
        xor     bh, bh
        int     10h
        value   "memory cell read by 08h", ax
        ; Teletype: characters advance the cursor, CR and LF move it.
        mov     ah, 02h
        xor     bh, bh
        mov     dx, 0A00h
        int     10h
        mov     si, tty_text
.tty:   lodsb
        or      al, al
        jz      .ttydone
        mov     ah, 0Eh
        xor     bh, bh
        int     10h
        jmp     .tty
.ttydone:
        mov     ah, 03h
        xor     bh, bh
        int     10h
        value   "cursor after teletype", dx
        mov     ah, 02h
        xor     bh, bh
        mov     dx, 0B00h
        int     10h
        mov     ah, 08h
        xor     bh, bh
        int     10h
        value   "teletype second line", ax
        ; Backspace moves back without erasing.
        mov     ah, 02h
        xor     bh, bh
        mov     dx, 0B03h
        int     10h
        mov     ax, 0E08h
        xor     bh, bh
        int     10h
        mov     ah, 03h
        xor     bh, bh
        int     10h
        value   "cursor after backspace", dx
        mov     ah, 08h
        xor     bh, bh
        int     10h
        value   "under the cursor", ax
        ; Scroll rows 5 to 10 of columns 0 to 79 up by 2 with attribute 07h.
        mov     ax, 0602h
        mov     bh, 07h
        mov     cx, 0500h
        mov     dx, 0A4Fh
        int     10h
        mov     ah, 02h
        xor     bh, bh
        mov     dx, 0800h       ; teletype line 10 is now row 8
        int     10h
        mov     ah, 08h
        xor     bh, bh
        int     10h
        value   "after scroll up, 8,0", ax
        mov     ah, 02h
        xor     bh, bh
        mov     dx, 0A00h
        int     10h
        mov     ah, 08h
        xor     bh, bh
        int     10h
        value   "after scroll up, 10,0", ax
        ; Scroll down by one the rows 0 to 8.
        mov     ax, 0701h
        mov     bh, 1Fh
        xor     cx, cx
        mov     dx, 084Fh
        int     10h
        mov     ah, 02h
        xor     bh, bh
        xor     dx, dx
        int     10h
        mov     ah, 08h
        xor     bh, bh
        int     10h
        value   "after scroll down, 0,0", ax
        ; AL = 0 clears the window.
        mov     ax, 0600h
        mov     bh, 17h
        xor     cx, cx
        mov     dx, 184Fh
        int     10h
        push    ds
        mov     ax, 0B800h
        mov     ds, ax
        mov     ax, [(24 * 80 + 79) * 2]
        pop     ds
        value   "after clear, 24,79", ax
        ; The BIOS data area: columns and the cursor of page 0.
        push    ds
        mov     ax, 40h
        mov     ds, ax
        mov     ax, [4Ah]
        mov     bx, [50h]
        pop     ds
        value   "BDA columns", ax
        value   "BDA cursor", bx
        mov     ax, 0003h
        int     10h
        ret

tty_text db     'one', 13, 10, 'two', 0
