// Companion program: developer and tester commands over the engine library.
#pragma once

using ToolFunction = int (*)(int argc, char** argv);

struct ToolRegistration {
    ToolRegistration(const char* name, const char* usage, ToolFunction run);
};

// Start-up of the library parts the tools need (tables, options, hash tables, start position).
void toolsInitEngine();
