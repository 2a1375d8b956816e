/* Linker script of tessel-stub.exe: ld's default PE layout folded into
   three sections, each of which costs up to 511 bytes of padding in a file
   whose payload starts at a fixed offset.

   .text   the first stage (the entry, the inflater, the archives' code:
           import thunks and compiler helpers), then, from a page boundary,
           the second stage: all other code and read-only data. The
           packing step (tools/stub_pack) stores the second stage as a
           deflate stream in .data and keeps only the first stage's bytes
           in the file; the first stage expands it at start-up
           (stub/boot.cpp).
   .data   the stage table (package/stub_stages.h), imports, data, the
           room for the stream, zeroed data.
   .rsrc   the resources alone, last, so the builder can write them afresh.

   Nothing in the stub unwinds, so the unwind tables are dropped; there is
   no TLS and no start-up table (the entry point is our own). */
OUTPUT_FORMAT(pei-i386)
SEARCH_DIR("/usr/i686-w64-mingw32/lib");
SECTIONS
{
  . = SIZEOF_HEADERS;
  . = ALIGN(__section_alignment__);
  .text  __image_base__ + ( __section_alignment__ < 0x1000 ? . : __section_alignment__ ) :
  {
    __first_stage_start = .;
    *libtessel-boot.a:*(.text .text$* .text.* .rdata .rdata$* .rdata.*)
    *.a:*(.text .text$* .text.*)
    __first_stage_end = .;
    /* The second stage is made writable while it is expanded and then
       execute-read: it must not share a page with the first. */
    . = ALIGN(__section_alignment__);
    __second_stage_start = .;
    KEEP (*(SORT_NONE(.init)))
    *(.text)
    *(SORT(.text$*))
    *(.text.*)
    *(.gnu.linkonce.t.*)
    /* The entry point runs no static constructors or destructors: there
       must be none. */
    __ctors_start = .;
    KEEP(*(.ctors));
    KEEP(*(.ctor));
    KEEP(*(SORT_BY_NAME(.ctors.*)));
    KEEP(*(.dtors));
    KEEP(*(.dtor));
    KEEP(*(SORT_BY_NAME(.dtors.*)));
    __ctors_end = .;
    KEEP (*(SORT_NONE(.fini)))
    *(.gcc_exc)
    PROVIDE (etext = .);
    PROVIDE (_etext = .);
    KEEP (*(.gcc_except_table))
    . = ALIGN(4);
    *(.rdata)
    /* In the order the compiler gives them: that deflates smaller than by
       name, and nothing here depends on their order. */
    *(.rdata$*)
    . = ALIGN(4);
    __rt_psrelocs_start = .;
    KEEP(*(.rdata_runtime_pseudo_reloc))
    __rt_psrelocs_end = .;
    __second_stage_end = .;
  }
  __rt_psrelocs_size = __rt_psrelocs_end - __rt_psrelocs_start;
  /* Nor does anything apply pseudo-relocations (data imported without
     dllimport). */
  ASSERT(__ctors_end == __ctors_start, "tessel-stub: a static constructor would never run")
  ASSERT(__rt_psrelocs_size == 0, "tessel-stub: a pseudo-relocation would never be applied")
  ___RUNTIME_PSEUDO_RELOC_LIST_END__ = __rt_psrelocs_end;
  __RUNTIME_PSEUDO_RELOC_LIST_END__ = __rt_psrelocs_end;
  ___RUNTIME_PSEUDO_RELOC_LIST__ = __rt_psrelocs_start;
  __RUNTIME_PSEUDO_RELOC_LIST__ = __rt_psrelocs_start;
  /* ld finds the import directory and the import address table through
     the four .idata$N symbols, which it reads as image-relative addresses.
     The zeroed data takes room in the file up to where the stream's room
     ends; the packing step cuts the file there. */
  .data BLOCK(__section_alignment__) :
  {
    _tessel_stub_stages = .;
    LONG (__first_stage_end - __first_stage_start);
    LONG (__second_stage_start - __image_base__);
    LONG (__second_stage_end - __second_stage_start);
    LONG (__stream_start - __image_base__);
    LONG (__stream_end - __stream_start);
    LONG (0);
    . = ALIGN(4);
    ".idata$2" = ABSOLUTE(.) - __image_base__;
    KEEP (SORT(*)(.idata$2))
    KEEP (SORT(*)(.idata$3))
    LONG (0); LONG (0); LONG (0); LONG (0); LONG (0);
    ".idata$4" = ABSOLUTE(.) - __image_base__;
    __IAT_start__ = .;
    ".idata$5" = ABSOLUTE(.) - __image_base__;
    KEEP (SORT(*)(.idata$5))
    __IAT_end__ = .;
    ".idata$6" = ABSOLUTE(.) - __image_base__;
    KEEP (SORT(*)(.idata$6))
    /* Of .idata$7 only the DLL names (in each import library's tail
       member); every other member's is a word that names its library's
       head, for the linker alone. */
    KEEP (SORT(*)(EXCLUDE_FILE (*.a:*s[0-9][0-9][0-9][0-9][0-9].o) .idata$7))
    . = ALIGN(4);
    __data_start__ = . ;
    *(.data)
    *(.data2)
    *(SORT(.data$*))
    __data_end__ = . ;
    /* Room for the stream: what deflate cannot shrink it stores, 5 bytes
       over every 64 KiB, and zlib adds 6. */
    __stream_start = .;
    . += (__second_stage_end - __second_stage_start) + (__second_stage_end - __second_stage_start) / 1024 + 64;
    __stream_end = .;
    . = ALIGN(4);
    __bss_start__ = . ;
    *(.bss)
    *(COMMON)
    __bss_end__ = . ;
    __end__ = .;
  }
  .rsrc BLOCK(__section_alignment__) :
  {
    KEEP (*(.rsrc))
    KEEP (*(.rsrc$*))
  }
  /DISCARD/ :
  {
    /* The import lookup tables: a descriptor whose lookup table is 0 has
       the loader read the names through the address table, which holds
       the same entries until it is bound (4 bytes an import); and the
       members' .idata$7 words, which only pull the head into the link
       (4 bytes more). */
    *(.idata$4)
    *(.idata$7)
    *(.eh_frame*)
    *(.pdata*)
    *(.edata)
    *(.reloc)
    *(.debug*)
    *(.zdebug*)
    *(.stab*)
    *(.drectve)
    *(.note.GNU-stack)
    *(.gnu.lto_*)
  }
}
