// Export marker of the stand-in host's libraries (libmx, libmex).
#ifndef QUARVELMONDE_STANDIN_STANDIN_EXPORT_H
#define QUARVELMONDE_STANDIN_STANDIN_EXPORT_H

#if defined(_WIN32)
#if defined(STANDIN_BUILDING_MX)
// Each library has its own switch, so libmex can export its names while it imports those of libmx.
#define STANDIN_MX_API __declspec(dllexport)
#else
#define STANDIN_MX_API __declspec(dllimport)
#endif
#if defined(STANDIN_BUILDING_MEX)
#define STANDIN_MEX_API __declspec(dllexport)
#else
#define STANDIN_MEX_API __declspec(dllimport)
#endif
#else
// Keeps the marked names exported under -fvisibility=hidden.
#define STANDIN_MX_API __attribute__((visibility("default")))
#define STANDIN_MEX_API __attribute__((visibility("default")))
#endif

#endif
