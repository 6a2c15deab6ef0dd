// Where a test program finds what the build made (programs, modules, the
// artefact folder) and the files of the source tree (scenarios). The build
// gives test programs those places relative to the build root or the source
// root (see cmake/TreePaths.cmake): absolute folders in the compiler's
// arguments would differ between two clones of the tree and keep one clone's
// builds from reusing the compiler cache another filled. They are made
// absolute here, in the running program, so they hold whatever the current
// folder is and can be handed to child processes as they are.
//
// The build root is the nearest folder above the running program that holds
// CMakeCache.txt; the source root is the one that cache names. A program run
// from anywhere else cannot find its build and stops with a message.
//
// The compiler includes this header into every file of a program given such
// paths: it declares two functions and includes nothing, so those files
// compile as they would without it.
#pragma once

namespace testing_support {

// The absolute path of `relative`, a path inside the build root. The
// returned string lives as long as the program.
const char* InBuildTree(const char* relative);

// The absolute path of `relative`, a path inside the source root. The
// returned string lives as long as the program.
const char* InSourceTree(const char* relative);

}  // namespace testing_support
