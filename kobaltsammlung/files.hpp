// The file helpers in one include: whole files read or mapped, new files
// written beside the file they replace, paths and the texts of system errors.
#pragma once

#include "new_file.hpp"
#include "paths.hpp"
#include "whole_file.hpp"
