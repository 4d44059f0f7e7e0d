#pragma once
// For the benchmarks that set a layer against hand-written OpenGL: a hidden window with a core
// 3.3 context of its own, and a program built from two stages.

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

namespace port::gfx::bench {

// Creates both and makes the context current; false when there is no context. What was made is
// left for the caller to free.
inline bool CreateDirectContext(int width, int height, SDL_Window*& window, SDL_GLContext& context) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  window = SDL_CreateWindow("direct", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  context = window ? SDL_GL_CreateContext(window) : nullptr;
  if (!context) return false;
  SDL_GL_MakeCurrent(window, context);
  return true;
}

// Compiles and links the stages and makes the program current.
inline GLuint UseDirectProgram(const char* vertexSource, const char* fragmentSource) {
  auto compile = [](GLenum type, const char* source) {
    const GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    return s;
  };
  const GLuint program = glCreateProgram();
  glAttachShader(program, compile(GL_VERTEX_SHADER, vertexSource));
  glAttachShader(program, compile(GL_FRAGMENT_SHADER, fragmentSource));
  glLinkProgram(program);
  glUseProgram(program);
  return program;
}

}  // namespace port::gfx::bench
