#pragma once
// The system calls that make a written file durable, put it in place and list a folder, called
// through pointers so that tests can make one fail at a chosen moment. The program never changes them.

#include <dirent.h>

namespace card {

struct FileCalls {
    int (*fsync)(int fd);
    int (*rename)(const char* from, const char* to);
    dirent* (*readdir)(DIR* dir);
};
FileCalls& fileCalls();

} // namespace card
