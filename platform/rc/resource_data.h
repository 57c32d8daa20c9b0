/*
 * resource_data.h - the program's resources as compiled by glim_rc.
 *
 * glim_rc turns a resource script into a C++ source holding constant tables in the
 * records below and registers them at start-up; the user32 loaders (LoadImageA,
 * LoadIconA, LoadMenuA, LoadAcceleratorsA) find them with PlatformFindResource.
 * A program without a resource script links fine and simply finds nothing.
 *
 * Type numbers are those of the Win32 RT_ values, so a type can be passed on as is.
 */
#ifndef PLATFORM_RESOURCE_DATA_H
#define PLATFORM_RESOURCE_DATA_H

#include <stddef.h>

enum
{
    PLATFORM_RT_BITMAP = 2,      /* BITMAP: the bytes of a .bmp file, file header included */
    PLATFORM_RT_MENU = 4,        /* MENU: a tree of PlatformMenuItem */
    PLATFORM_RT_ACCELERATOR = 9, /* ACCELERATORS: an array of PlatformAccel */
    PLATFORM_RT_GROUP_ICON = 14  /* ICON: the bytes of a .ico file (header, directory, images) */
};

/* Menu item flags, with the values of the Win32 MF_ flags they stand for. */
enum
{
    PLATFORM_MF_GRAYED = 0x0001,       /* GRAYED */
    PLATFORM_MF_DISABLED = 0x0002,     /* INACTIVE */
    PLATFORM_MF_CHECKED = 0x0008,      /* CHECKED */
    PLATFORM_MF_POPUP = 0x0010,        /* POPUP: children holds the items */
    PLATFORM_MF_MENUBARBREAK = 0x0020, /* MENUBARBREAK */
    PLATFORM_MF_MENUBREAK = 0x0040,    /* MENUBREAK */
    PLATFORM_MF_SEPARATOR = 0x0800,    /* MENUITEM SEPARATOR: no text, id 0 */
    PLATFORM_MF_HELP = 0x4000          /* HELP */
};

typedef struct PlatformMenuItem
{
    unsigned flags;   /* PLATFORM_MF_ bits; 0 for a plain string item */
    unsigned id;      /* command identifier (WM_COMMAND); 0 for pop-ups and separators */
    const char* text; /* escapes already resolved ("\t" is a tab); NULL for a separator */
    const struct PlatformMenuItem* children; /* pop-up's items, NULL otherwise */
    int childCount;
} PlatformMenuItem;

/* Accelerator flags: the Win32 ACCEL fVirt values. Without PLATFORM_FVIRTKEY the key is
 * a character code ("^C" gives 3). */
enum
{
    PLATFORM_FVIRTKEY = 0x01,
    PLATFORM_FNOINVERT = 0x02,
    PLATFORM_FSHIFT = 0x04,
    PLATFORM_FCONTROL = 0x08,
    PLATFORM_FALT = 0x10
};

/* One accelerator, with the fields of the Win32 ACCEL record. */
typedef struct PlatformAccel
{
    unsigned char fVirt;
    unsigned short key;
    unsigned short cmd;
} PlatformAccel;

typedef struct PlatformResource
{
    int type;         /* PLATFORM_RT_ */
    const char* name; /* the name as written in the script, or NULL when it has an id */
    unsigned id;      /* integer identifier (1..65535) when name is NULL */

    const unsigned char* data; /* bitmap and icon: the file's bytes */
    size_t size;

    const PlatformMenuItem* menuItems; /* menu: the top-level items */
    int menuItemCount;

    const PlatformAccel* accels; /* accelerators: the table in script order */
    int accelCount;
} PlatformResource;

/* A program's table of resources; generated code registers one with a static object. */
typedef struct PlatformResourceModule
{
    const PlatformResource* resources;
    int count;
    struct PlatformResourceModule* next; /* set by PlatformRegisterResources */
} PlatformResourceModule;

void PlatformRegisterResources(PlatformResourceModule* module);

/*
 * The resource of the given type (PLATFORM_RT_) and name, or NULL. nameOrId is either a
 * string, compared without regard to case, or an integer identifier made with
 * MAKEINTRESOURCE (a pointer value below 65536); a string "#123" also means id 123.
 */
const PlatformResource* PlatformFindResource(const char* nameOrId, int type);

#endif /* PLATFORM_RESOURCE_DATA_H */
