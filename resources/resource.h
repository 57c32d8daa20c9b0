// resource.h - command identifiers of the demo's own menu and accelerator keys, shared by
// glimmerine.rc and the scene code.
#ifndef GLIMMERINE_RESOURCE_H
#define GLIMMERINE_RESOURCE_H

#define IDM_TOGGLE_HELP 40003
#define IDM_NEXT_PAGE 40004
#define IDM_PREVIOUS_PAGE 40005

#endif
