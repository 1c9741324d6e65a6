#pragma once
// The host's control numbers, which the wrapper answers: the master bypass, then parameter i
// at kHostedFirstParamControl + i. Plain constants, so the host's interface and the wrapper
// share them without the kit reaching into kit/module.
constexpr int kHostedBypassControl = 1;
constexpr int kHostedFirstParamControl = 2;
