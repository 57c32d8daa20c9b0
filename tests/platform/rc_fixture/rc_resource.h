// Command and resource identifiers of the test script.
#ifndef RC_RESOURCE_H
#define RC_RESOURCE_H

#define IDM_HELP 40003
#define IDM_NEXT 40004
#define IDM_PREVIOUS (IDM_NEXT + 1)
#define IDM_COPY 0x9C50
#define IDM_EXIT 19802
#define IDM_LEVEL_1 600
#define IDM_LEVEL_2 601
#define IDB_CORNER 120

/* Not a resource script: C declarations here are skipped. */
extern int unused_declaration(int, char*);

#endif
