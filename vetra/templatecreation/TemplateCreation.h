// Template creation's menu entry point.
#pragma once

struct VetraContext;

void RunCreateTemplate(VetraContext& context);  // "Create T&emplate..."
