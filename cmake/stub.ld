/* Linker script of tessel-stub.exe: ld's default PE layout folded into two
   sections. Every section costs up to 511 bytes of padding; the payload
   starts at a fixed offset, so every one of those bytes counts. Code and
   read-only data go into .text; resources, imports, data and zeroed data
   into .rsrc. Nothing in the stub unwinds, so the unwind tables are
   dropped; there is no TLS and no start-up table (the entry point is our
   own). */
OUTPUT_FORMAT(pei-i386)
SEARCH_DIR("/usr/i686-w64-mingw32/lib");
SECTIONS
{
  . = SIZEOF_HEADERS;
  . = ALIGN(__section_alignment__);
  .text  __image_base__ + ( __section_alignment__ < 0x1000 ? . : __section_alignment__ ) :
  {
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
    *(SORT(.rdata$*))
    . = ALIGN(4);
    __rt_psrelocs_start = .;
    KEEP(*(.rdata_runtime_pseudo_reloc))
    __rt_psrelocs_end = .;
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
  /* Resources first (the resource directory is the start of the section
     named .rsrc), then imports, data and zeroed data: one section less,
     and so up to 511 bytes less of padding. ld finds the import directory
     and the import address table through the four .idata$N symbols, which
     it reads as image-relative addresses. The zeroed data takes room in the
     file; there is little of it. */
  .rsrc BLOCK(__section_alignment__) :
  {
    KEEP (*(.rsrc))
    KEEP (*(.rsrc$*))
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
    KEEP (SORT(*)(.idata$7))
    . = ALIGN(4);
    __data_start__ = . ;
    *(.data)
    *(.data2)
    *(SORT(.data$*))
    __data_end__ = . ;
    . = ALIGN(4);
    __bss_start__ = . ;
    *(.bss)
    *(COMMON)
    __bss_end__ = . ;
    __end__ = .;
  }
  /DISCARD/ :
  {
    /* The import lookup tables: a descriptor whose lookup table is 0 has
       the loader read the names through the address table, which holds
       the same entries until it is bound (4 bytes an import). */
    *(.idata$4)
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
