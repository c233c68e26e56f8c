#pragma once
// Resource numbers of Velicora.exe. Icon 1 is the program's, icon 2 the
// project file's (the association's DefaultIcon names it).
#define kResIcon 1
#define kResDocIcon 2
#define kResPage 101
#define kResTag 102
#define kResSplash 103
