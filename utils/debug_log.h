#pragma once
#define KT_LOG(function, line, format, ...) ((void)0)
