// What the engine needs to start the application: the project folder and the entry-point arguments.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ue/embedding.h"

namespace tandrell::win32 {

struct EngineProject {
    std::string folder;                  // relative folders are taken beside the program
    std::vector<std::string> arguments;  // UTF-8, without the program path

    struct Release {
        void operator()(UeProjectRef project) const { ue_project_destroy(project); }
    };
    using Handle = std::unique_ptr<UeProject, Release>;

    // The engine's project for this description.
    Handle Make() const;
};

}  // namespace tandrell::win32
