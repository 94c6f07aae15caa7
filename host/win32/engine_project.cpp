/*
 * Builds the engine's project from the folder and hands it the arguments as a C array of pointers
 * into this description's own strings.
 */
#include "engine_project.h"

namespace tandrell::win32 {

EngineProject::Handle EngineProject::Make() const {
    Handle project(ue_project_create(folder.c_str()));
    std::vector<const char*> argv;
    argv.reserve(arguments.size());
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    ue_project_set_entry_arguments(project.get(), static_cast<int>(argv.size()), argv.data());
    return project;
}

}  // namespace tandrell::win32
