; File control blocks, as DOS 1 programs keep their data files: create and write
; records in sequence, open and read them back in sequence and at random, the file
; size in records, block reads with a partial last record, a file cut at a record,
; rename, search and delete by FCB and by extended FCB, and a file left for the
; comparison.
%include "report.inc"

; al "label": "label: XX" of AL alone. Keeps registers and flags.
%macro al_is 1
        push    ax
        xor     ah, ah
        value   %1, ax
        pop     ax
%endmacro

; fcb_call fn, fcb: INT 21h function fn on the FCB at the label.
%macro fcb_call 2
        mov     dx, %2
        mov     ah, %1
        int     21h
%endmacro

; show_dta n: the first n bytes of the DTA, then CR LF.
%macro show_dta 1
        mov     cx, %1
        call    dta_out
%endmacro

main:   mov     dx, dta
        mov     ah, 1Ah
        int     21h
        ; Create DATA.TXT and write three 16-byte records in sequence.
        fcb_call 16h, data
        al_is   "create"
        mov     word [data + 0Eh], 16
        mov     si, rec_a
        call    put_record
        fcb_call 15h, data
        al_is   "write 1"
        mov     si, rec_b
        call    put_record
        fcb_call 15h, data
        al_is   "write 2"
        mov     si, rec_c
        call    put_record
        fcb_call 15h, data
        al_is   "write 3"
        value   "current record after three", [data + 20h]
        fcb_call 10h, data
        al_is   "close"
        ; Open: the record size becomes 128, the size is the file's.
        fcb_call 0Fh, data
        al_is   "open"
        value   "record size after open", [data + 0Eh]
        value   "file size", [data + 10h]
        value   "drive byte", [data]
        mov     word [data + 0Eh], 16
        mov     word [data + 0Ch], 0
        mov     byte [data + 20h], 0
        mov     cx, 4
.seq:   push    cx
        fcb_call 14h, data
        al_is   "sequential read"
        cmp     al, 0
        jne     .noshow
        show_dta 16
.noshow:
        pop     cx
        loop    .seq
        ; At random: record 1 again, then record 5 written (a gap of zeros before it).
        mov     word [data + 21h], 1
        mov     word [data + 23h], 0
        fcb_call 21h, data
        al_is   "random read 1"
        show_dta 16
        value   "current record after random read", [data + 20h]
        value   "random record after random read", [data + 21h]
        mov     si, rec_d
        call    put_record
        mov     word [data + 21h], 5
        fcb_call 22h, data
        al_is   "random write 5"
        value   "file size after", [data + 10h]
        ; Block read of ten records from 0: six there, then the end.
        mov     word [data + 21h], 0
        mov     cx, 10
        fcb_call 27h, data
        al_is   "block read"
        value   "random record after", [data + 21h]
        ; Records of 40 bytes: two whole, the third partial (padded with zeros).
        mov     word [data + 0Eh], 40
        mov     word [data + 21h], 0
        mov     cx, 5
        fcb_call 27h, data
        al_is   "block read of 40-byte records"
        value   "random record after", [data + 21h]
        mov     si, dta + 80
        mov     ax, [si + 14]
        value   "padding after the partial record", ax
        ; Set the random record from the current one (24h), then cut the file there.
        mov     word [data + 0Eh], 16
        mov     word [data + 0Ch], 0
        mov     byte [data + 20h], 2
        fcb_call 24h, data
        value   "random record from current", [data + 21h]
        xor     cx, cx
        fcb_call 28h, data
        al_is   "cut at record 2"
        fcb_call 10h, data
        al_is   "close"
        ; The size in records of an unopened FCB.
        mov     word [size_fcb + 0Eh], 8
        fcb_call 23h, size_fcb
        al_is   "size in 8-byte records"
        value   "records", [size_fcb + 21h]
        ; Rename DATA.TXT to DATA.BAK, search for it, delete it.
        fcb_call 17h, rename
        al_is   "rename"
        fcb_call 11h, search
        al_is   "search first"
        show_dta 12
        fcb_call 12h, search
        al_is   "search next"
        fcb_call 13h, search
        al_is   "delete"
        fcb_call 13h, search
        al_is   "delete again"
        fcb_call 0Fh, missing
        al_is   "open a missing file"
        fcb_call 0Fh, bad_name
        al_is   "open a name holding a backslash"
        ; Extended FCBs: the search answers with an extended FCB of the file found.
        fcb_call 16h, plain_x
        al_is   "create by extended FCB"
        fcb_call 10h, plain_x
        al_is   "close it"
        fcb_call 11h, plain_x
        al_is   "extended search for it"
        show_dta 19
        fcb_call 13h, delete_it
        al_is   "delete"
        fcb_call 11h, plain_x
        al_is   "search after the delete"
        ; A file left behind for the comparison: two 10-byte records.
        fcb_call 16h, keep
        mov     word [keep + 0Eh], 10
        mov     si, rec_a
        call    put_record
        fcb_call 15h, keep
        mov     si, rec_b
        call    put_record
        fcb_call 15h, keep
        fcb_call 10h, keep
        al_is   "kept file closed"
        ret

; put_record: 16 bytes at SI into the DTA.
put_record:
        push    cx
        push    di
        mov     di, dta
        mov     cx, 16
        cld
        rep     movsb
        pop     di
        pop     cx
        ret

; dta_out: CX bytes of the DTA to standard output, then CR LF.
dta_out:
        push    ax
        push    bx
        push    dx
        mov     dx, dta
        mov     bx, 1
        mov     ah, 40h
        int     21h
        call    crlf
        pop     dx
        pop     bx
        pop     ax
        ret

rec_a   db      "first record...."
rec_b   db      "second record..."
rec_c   db      "third record...."
rec_d   db      "sixth record...."

data    db      0, "DATA    TXT"
        times   25 db 0
size_fcb db     0, "DATA    TXT"
        times   25 db 0
rename  db      0, "DATA    TXT", 0, 0, 0, 0, 0, "DATA    BAK"
        times   9 db 0
search  db      0, "DATA    ???"
        times   25 db 0
missing db      0, "NOSUCH  DAT"
        times   25 db 0
bad_name db     0, "..\X    DAT"
        times   25 db 0
plain_x db      0FFh, 0, 0, 0, 0, 0, 0, 0, "EXT     DAT"
        times   25 db 0
delete_it db    0, "EXT     DAT"
        times   25 db 0
keep    db      0, "KEEP    DAT"
        times   25 db 0
dta     times   256 db 0
