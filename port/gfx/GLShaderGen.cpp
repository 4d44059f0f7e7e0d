/*
 * Builds GLSL 3.30 source text for the vertex and fragment shader that stand in for one
 * fixed-function state. Both generators are pure functions of the ProgramKey and need the same
 * key, because the vertex outputs vDiffuse, vSpecular, vFog and vTexN are matched by name with the
 * fragment inputs. The vertex side places the vertex, lights it and works out the fog factor and
 * texture coordinates. The fragment side runs the stages in order over a running colour called
 * cur, then applies specular, fog and the alpha test. Numbers reach the shaders through uniforms,
 * so two states that differ only in values can share a program.
 */
#include "port/gfx/GLShaderGen.h"

#include "port/gfx/Types.h"

namespace port::gfx {

namespace {

std::string N(int i) { return std::to_string(i); }

// The material colour a lighting term uses: the vertex colour when the source names one the
// vertex has (and vertex colours are on), else the material's.
std::string MaterialColor(const ProgramKey& k, uint8_t source, const char* uniform) {
  // An attribute may be named only when the vertex format carries it, since the shader declares
  // aDiffuse and aSpecular only then. A key that asks for Color1 without a vertex diffuse gets the
  // uniform's name instead.
  if (k.colorVertex) {
    if (source == uint8_t(MaterialSource::Color1) && (k.vertexFormat & kVertexDiffuse))
      return "aDiffuse";
    if (source == uint8_t(MaterialSource::Color2) && (k.vertexFormat & kVertexSpecular))
      return "aSpecular";
  }
  return uniform;
}

}  // namespace

std::string GenerateVertexShader(const ProgramKey& k) {
  // The layout decides which inputs are declared, and an offset below zero means the vertex lacks
  // that element.
  const VertexLayout l = DescribeVertexFormat(k.vertexFormat);
  const bool tl = l.preTransformed;
  std::string s = "#version 330 core\n";
  s += "layout(location=0) in vec4 aPos;\n";
  // Locations are fixed per element and do not close up when one is absent: a vertex with only a
  // position and one texture set uses 0 and 4.
  if (l.normalOffset >= 0) s += "layout(location=1) in vec3 aNormal;\n";
  if (l.diffuseOffset >= 0) s += "layout(location=2) in vec4 aDiffuse;\n";
  if (l.specularOffset >= 0) s += "layout(location=3) in vec4 aSpecular;\n";
  for (int i = 0; i < l.texSets; ++i) s += "layout(location=" + N(4 + i) + ") in vec2 aTex" + N(i) + ";\n";
  // Declared whatever the key says. GLSL may drop those that main() ends up not using, and their
  // location is then -1.
  s += "uniform mat4 uWVP, uWorldView, uWorld;\nuniform mat3 uNormalMat;\nuniform vec4 uClip[6];\n"
       "uniform vec4 uViewport;\nuniform vec2 uPixelOffset;\n"
       "uniform vec4 uMatDiffuse, uMatAmbient, uMatSpecular, uMatEmissive;\nuniform float uMatPower;\n"
       "uniform vec4 uGlobalAmbient;\n"
       "uniform vec4 uLDiffuse[8], uLSpecular[8], uLAmbient[8], uLPos[8], uLDir[8], uLAtt[8], uLSpot[8];\n"
       "uniform vec4 uFog;\nuniform mat4 uTexMat[8];\n";
  s += "out vec4 vDiffuse;\nout vec4 vSpecular;\nout float vFog;\n";
  // The built-in array is redeclared with the size of uClip, so the shader writes exactly six
  // distances.
  s += "out float gl_ClipDistance[6];\n";
  for (int st = 0; st < k.stageCount; ++st) s += "out vec4 vTex" + N(st) + ";\n";
  s += "void main() {\n";
  // Multiplying by w cancels the later perspective divide yet keeps w for perspective-correct
  // interpolation. With a viewport of 640 at x 0, a vertex at -0.5 lands on -1 and one at 639.5 on
  // 1. The constant clip distances keep user planes from cutting such vertices, and cpos and nrm
  // are zero because no camera space exists for them.
  if (tl) {
    // Pre-transformed: pixels of the render target with centres on integers, reciprocal w.
    s += "  float w = aPos.w > 0.0 ? 1.0 / aPos.w : 1.0;\n"
         "  vec2 ndc = (aPos.xy + 0.5 - uViewport.xy) / uViewport.zw * 2.0 - 1.0;\n"
         "  gl_Position = vec4(ndc * w, (2.0 * aPos.z - 1.0) * w, w);\n"
         "  for (int i = 0; i < 6; ++i) gl_ClipDistance[i] = 1.0;\n"
         "  vec3 cpos = vec3(0.0);\n  vec3 nrm = vec3(0.0);\n";
  } else {
    // Clip space arrives with y up and depth 0..w: flip y (rows are stored top first),
    // move depth to -w..w, and shift by half a pixel so pixel centres fall where they
    // would on integer coordinates.
    s += "  vec4 pos = vec4(aPos.xyz, 1.0);\n"
         "  vec4 c = uWVP * pos;\n"
         "  gl_Position = vec4(c.x + c.w * uPixelOffset.x, -c.y + c.w * uPixelOffset.y, 2.0 * c.z - c.w, c.w);\n"
         "  vec4 wp = uWorld * pos;\n"
         "  for (int i = 0; i < 6; ++i) gl_ClipDistance[i] = dot(uClip[i], wp);\n"
         "  vec3 cpos = (uWorldView * pos).xyz;\n";
    // With a zero normal the dot product with a light is never above zero, so such a vertex gets
    // only emissive and ambient light.
    s += l.normalOffset >= 0 ? "  vec3 nrm = uNormalMat * aNormal;\n" : "  vec3 nrm = vec3(0.0);\n";
    // The length test keeps a zero normal from being divided by its own length.
    if (k.normalize) s += "  if (dot(nrm, nrm) > 0.0) nrm = normalize(nrm);\n";
  }
  const std::string vd = l.diffuseOffset >= 0 ? "aDiffuse" : "vec4(1.0)";
  const std::string vs = l.specularOffset >= 0 ? "aSpecular" : "vec4(0.0)";
  if (k.lighting && !tl) {
    s += "  vec4 mD = " + MaterialColor(k, k.diffuseSource, "uMatDiffuse") + ";\n";
    s += "  vec4 mA = " + MaterialColor(k, k.ambientSource, "uMatAmbient") + ";\n";
    s += "  vec4 mS = " + MaterialColor(k, k.specularSource, "uMatSpecular") + ";\n";
    s += "  vec4 mE = " + MaterialColor(k, k.emissiveSource, "uMatEmissive") + ";\n";
    // The sums start from the global ambient, and the lights below add to them before any material
    // colour is applied.
    s += "  vec3 amb = uGlobalAmbient.rgb, dif = vec3(0.0), spe = vec3(0.0);\n";
    // The camera sits at the origin of camera space and looks along +z, so a distant viewer lies
    // in direction -z for every vertex.
    s += "  vec3 toEye = " + std::string(k.localViewer ? "normalize(-cpos)" : "vec3(0.0, 0.0, -1.0)") + ";\n";
    // The light uniforms hold eight entries, so lightCount must not exceed 8. Each light gets its
    // own braces, which lets the same local names be declared again.
    for (int i = 0; i < k.lightCount; ++i) {
      const std::string I = "[" + N(i) + "]";
      s += "  {\n    vec3 L; float f = 1.0;\n";
      if (k.lightTypes[i] == uint8_t(LightType::Directional)) {
        // L points from the surface to the light, against the light's direction. It is not
        // normalised here, so uLDir has to arrive with unit length.
        s += "    L = -uLDir" + I + ".xyz;\n";
      } else {
        // Attenuation factors (1, 0, 0.01) at distance 10 give den = 2 and f = 0.5. Beyond the
        // range in uLPos.w the light adds nothing, and a den of zero or less means full strength.
        // A vertex exactly at the light takes a fixed direction instead of dividing by zero.
        s += "    vec3 d = uLPos" + I + ".xyz - cpos; float dist = length(d);\n"
             "    L = dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);\n"
             "    float den = uLAtt" + I + ".x + uLAtt" + I + ".y * dist + uLAtt" + I + ".z * dist * dist;\n"
             "    f = dist > uLPos" + I + ".w ? 0.0 : (den > 0.0 ? 1.0 / den : 1.0);\n";
        if (k.lightTypes[i] == uint8_t(LightType::Spot)) {
          // rho is the cosine of the angle off the spot's axis, full above ct and dark at or below
          // cp. With ct 0.9, cp 0.5 and exponent 1, a rho of 0.7 gives half strength. The 1e-6
          // floor avoids a division by zero when both cosines are equal.
          s += "    float rho = dot(-L, uLDir" + I + ".xyz);\n"
               "    float ct = uLSpot" + I + ".x, cp = uLSpot" + I + ".y;\n"
               "    f *= rho > ct ? 1.0 : (rho <= cp ? 0.0 : pow(clamp((rho - cp) / max(ct - cp, 1e-6), 0.0, 1.0), uLSpot" + I + ".z));\n";
        }
      }
      // Ambient is added before the facing test, so surfaces turned away from the light still
      // receive it.
      s += "    amb += uLAmbient" + I + ".rgb * f;\n"
           "    float ndl = dot(nrm, L);\n"
           "    if (ndl > 0.0) {\n"
           "      dif += uLDiffuse" + I + ".rgb * (ndl * f);\n";
      // A power of zero yields 1.0 directly, because GLSL leaves pow(0, 0) undefined.
      if (k.specular)
        s += "      vec3 h = normalize(toEye + L);\n"
             "      float ndh = max(dot(nrm, h), 0.0);\n"
             "      spe += uLSpecular" + I + ".rgb * (f * (uMatPower > 0.0 ? pow(ndh, uMatPower) : 1.0));\n";
      s += "    }\n  }\n";
    }
    // Alpha comes from the diffuse material colour alone; lights change only the colour.
    s += "  vDiffuse = clamp(vec4(mE.rgb + mA.rgb * amb + mD.rgb * dif, mD.a), 0.0, 1.0);\n";
    s += "  vSpecular = clamp(vec4(mS.rgb * spe, " + vs + ".a), 0.0, 1.0);\n";
  } else {
    s += "  vDiffuse = " + vd + ";\n  vSpecular = " + vs + ";\n";
  }
  // The factor is 1 for no fog and 0 for full fog. With uFog.y = 100 and uFog.z = 0.02, a distance
  // of 75 gives 0.5.
  if (k.fog == 1 && !tl) {
    s += std::string("  float fd = ") + (k.rangeFog ? "length(cpos)" : "cpos.z") + ";\n"
         "  vFog = clamp((uFog.y - fd) * uFog.z, 0.0, 1.0);\n";
  } else if (k.fog != 0) {
    s += "  vFog = " + std::string(l.specularOffset >= 0 ? "aSpecular.a" : "1.0") + ";\n";
  } else {
    s += "  vFog = 1.0;\n";
  }
  for (int st = 0; st < k.stageCount; ++st) {
    const StageKey& g = k.stages[st];
    std::string tc;
    // Generated coordinates need a camera-space position or normal, so pre-transformed vertices
    // fall back to their own sets.
    const auto gen = tl ? uint8_t(TexCoordGen::None) : g.texGen;
    if (gen == uint8_t(TexCoordGen::CameraSpaceNormal)) {
      tc = "vec4(nrm, 1.0)";
    } else if (gen == uint8_t(TexCoordGen::CameraSpacePosition)) {
      tc = "vec4(cpos, 1.0)";
    } else if (gen == uint8_t(TexCoordGen::CameraSpaceReflection)) {
      // The ray runs from the eye to the vertex, the opposite way to toEye in the lighting code.
      const std::string e = k.localViewer ? "normalize(cpos)" : "vec3(0.0, 0.0, 1.0)";
      tc = "vec4(reflect(" + e + ", dot(nrm, nrm) > 0.0 ? normalize(nrm) : nrm), 1.0)";
    } else {
      // Two coordinates enter a texture transform as (u, v, 1, 0).
      tc = g.texIndex < l.texSets ? "vec4(aTex" + N(g.texIndex) + ", 1.0, 0.0)" : "vec4(0.0, 0.0, 1.0, 0.0)";
    }
    // The matrix is chosen by stage, not by texIndex, so two stages can read one coordinate set
    // and transform it differently.
    if (g.transformCount > 0 && !tl) {
      s += "  vTex" + N(st) + " = uTexMat[" + N(st) + "] * " + tc + ";\n";
      // With a count of 1 only the first result is kept; the rest get fixed values.
      if (g.transformCount == 1) s += "  vTex" + N(st) + ".yzw = vec3(0.0, 0.0, 1.0);\n";
    } else {
      s += "  vTex" + N(st) + " = " + tc + ";\n";
    }
  }
  s += "}\n";
  return s;
}

namespace {

// Names a GLSL variable to read. The texture sample t<stage> has to be declared before the text is
// used, which GenerateFragmentShader does at the top of each stage. Unlisted arguments read the
// running colour.
std::string Arg(uint8_t arg, int st) {
  switch (arg) {
    case uint8_t(TextureArg::Diffuse): return "vDiffuse";
    case uint8_t(TextureArg::Texture): return "t" + N(st);
    case uint8_t(TextureArg::Specular): return "vSpecular";
    case uint8_t(TextureArg::TextureFactor): return "uTFactor";
    default: return "cur";
  }
}

// One operation on a pair of arguments; T is "vec3" for colour or "float" for alpha.
// a1 is the first argument's full colour, for the operations that read its alpha.
std::string Op(uint8_t op, const std::string& a, const std::string& b, const std::string& a1,
               int st, bool colour) {
  // The operands are plain swizzled names such as t0.rgb, so they need no brackets of their own.
  // Results may leave 0..1, as the caller clamps them.
  const std::string sel = colour ? ".rgb" : ".a";
  const std::string cur = "cur" + sel;
  switch (op) {
    case uint8_t(TextureOp::SelectArg1): return a;
    case uint8_t(TextureOp::SelectArg2): return b;
    case uint8_t(TextureOp::Modulate): return a + " * " + b;
    case uint8_t(TextureOp::Modulate2x): return a + " * " + b + " * 2.0";
    case uint8_t(TextureOp::Modulate4x): return a + " * " + b + " * 4.0";
    case uint8_t(TextureOp::Add): return a + " + " + b;
    case uint8_t(TextureOp::AddSigned): return a + " + " + b + " - 0.5";
    // Inputs of 0.5 and 0.5 give 1.0 here and 0.5 in AddSigned.
    case uint8_t(TextureOp::AddSigned2x): return "(" + a + " + " + b + " - 0.5) * 2.0";
    case uint8_t(TextureOp::Subtract): return a + " - " + b;
    // For inputs within 0..1 the sum cannot pass 1: 0.5 and 0.5 give 0.75.
    case uint8_t(TextureOp::AddSmooth): return a + " + " + b + " - " + a + " * " + b;
    // mix() returns its second operand at factor 1, so a full alpha selects the first argument.
    case uint8_t(TextureOp::BlendDiffuseAlpha): return "mix(" + b + ", " + a + ", vDiffuse.a)";
    case uint8_t(TextureOp::BlendTextureAlpha): return "mix(" + b + ", " + a + ", t" + N(st) + ".a)";
    case uint8_t(TextureOp::BlendFactorAlpha): return "mix(" + b + ", " + a + ", uTFactor.a)";
    case uint8_t(TextureOp::BlendTextureAlphaPremultiplied):
      return a + " + " + b + " * (1.0 - t" + N(st) + ".a)";
    case uint8_t(TextureOp::BlendCurrentAlpha): return "mix(" + b + ", " + a + ", cur.a)";
    // Only the first half of the operation; the multiplication by the next stage's texture is
    // written by GenerateFragmentShader.
    case uint8_t(TextureOp::Premodulate): return a;
    // These four mix an alpha into a colour, so for the alpha channel they just pass the first
    // argument on.
    case uint8_t(TextureOp::ModulateAlphaAddColor):
      return colour ? a + " + " + a1 + ".a * " + b : a;
    case uint8_t(TextureOp::ModulateColorAddAlpha):
      return colour ? a + " * " + b + " + " + a1 + ".a" : a;
    case uint8_t(TextureOp::ModulateInvAlphaAddColor):
      return colour ? "(1.0 - " + a1 + ".a) * " + b + " + " + a : a;
    case uint8_t(TextureOp::ModulateInvColorAddAlpha):
      return colour ? "(1.0 - " + a + ") * " + b + " + " + a1 + ".a" : a;
    case uint8_t(TextureOp::BumpEnvMap):
    case uint8_t(TextureOp::BumpEnvMapLuminance):
      // No bump matrix is offered, so these leave the current value as it is.
      return cur;
    default: return cur;
  }
}

// Gives the condition for keeping a pixel. a8 is a whole number from 0 to 255, so uAlphaRef must
// use that scale for the equality tests to hit. Unlisted values let the pixel pass.
const char* Compare(uint8_t f) {
  switch (f) {
    case uint8_t(CompareFunc::Never): return "false";
    case uint8_t(CompareFunc::Less): return "a8 < uAlphaRef";
    case uint8_t(CompareFunc::Equal): return "a8 == uAlphaRef";
    case uint8_t(CompareFunc::LessEqual): return "a8 <= uAlphaRef";
    case uint8_t(CompareFunc::Greater): return "a8 > uAlphaRef";
    case uint8_t(CompareFunc::NotEqual): return "a8 != uAlphaRef";
    case uint8_t(CompareFunc::GreaterEqual): return "a8 >= uAlphaRef";
    default: return "true";
  }
}

}  // namespace

std::string GenerateFragmentShader(const ProgramKey& k) {
  std::string s = "#version 330 core\nin vec4 vDiffuse;\nin vec4 vSpecular;\nin float vFog;\n";
  for (int st = 0; st < k.stageCount; ++st) {
    s += "in vec4 vTex" + N(st) + ";\n";
    if (k.stages[st].texture == StageTexture::Texture2D) s += "uniform sampler2D uTex" + N(st) + ";\n";
    if (k.stages[st].texture == StageTexture::Cube) s += "uniform samplerCube uTex" + N(st) + ";\n";
  }
  s += "uniform vec4 uTFactor;\nuniform vec4 uFogColor;\nuniform float uAlphaRef;\nout vec4 oColor;\n"
       "void main() {\n  vec4 cur = vDiffuse;\n";
  // Carries a Premodulate from one stage to the next.
  bool premodulate = false;
  for (int st = 0; st < k.stageCount; ++st) {
    const StageKey& g = k.stages[st];
    const std::string t = "t" + N(st);
    if (g.texture == StageTexture::Texture2D)
      s += "  vec4 " + t + " = texture(uTex" + N(st) + ", vTex" + N(st) + ".xy);\n";
    else if (g.texture == StageTexture::Cube)
      s += "  vec4 " + t + " = texture(uTex" + N(st) + ", vTex" + N(st) + ".xyz);\n";
    else
      s += "  vec4 " + t + " = vec4(1.0);\n";  // a stage without texture reads opaque white
    // Must come before this stage's arguments are used, so that those naming cur see the product.
    if (premodulate) s += "  cur *= " + t + ";\n";
    premodulate = g.colorOp == uint8_t(TextureOp::Premodulate);
    const std::string c1 = Arg(g.colorArg1, st), c2 = Arg(g.colorArg2, st);
    const std::string a1 = Arg(g.alphaArg1, st), a2 = Arg(g.alphaArg2, st);
    std::string rc, ra;
    // Two colours of (0.5, 0.5, 1.0) give 4 * 0.25 = 1. The stage's alphaOp is not consulted in
    // this case.
    if (g.colorOp == uint8_t(TextureOp::DotProduct3)) {
      s += "  float dp" + N(st) + " = clamp(4.0 * dot(" + c1 + ".rgb - 0.5, " + c2 + ".rgb - 0.5), 0.0, 1.0);\n";
      rc = "vec3(dp" + N(st) + ")";
      ra = "dp" + N(st);  // the dot product goes to alpha as well
    } else {
      rc = Op(g.colorOp, c1 + ".rgb", c2 + ".rgb", c1, st, true);
      if (g.alphaOp == uint8_t(TextureOp::Disable))
        ra = "cur.a";
      else if (g.alphaOp == uint8_t(TextureOp::DotProduct3))
        ra = "clamp(4.0 * dot(" + a1 + ".rgb - 0.5, " + a2 + ".rgb - 0.5), 0.0, 1.0)";
      else
        ra = Op(g.alphaOp, a1 + ".a", a2 + ".a", a1, st, false);
    }
    // Colour and alpha go into one assignment, so both read cur as the previous stage left it.
    // Clamping per stage matters: an overbright result is cut to 1 before the next stage uses it.
    s += "  cur = clamp(vec4(" + rc + ", " + ra + "), 0.0, 1.0);\n";
  }
  // Specular is added after the last stage and before fog, so textures do not tint it but fog
  // covers it.
  if (k.specular) s += "  cur.rgb = min(cur.rgb + vSpecular.rgb, vec3(1.0));\n";
  // A factor that the interpolation left a rounding short of one (every vertex short of the fog's
  // start) mixes in nothing, so that such a draw is the same with the fog left off; what it drops
  // is under a hundred-thousandth of a level.
  if (k.fog) s += "  if (vFog < 0.99999) cur.rgb = mix(uFogColor.rgb, cur.rgb, vFog);\n";
  if (k.alphaFunc) {
    // Rounds alpha to its 8-bit level first, so 0.5 becomes 128 and compares equal to a reference
    // of 128.
    s += "  float a8 = floor(cur.a * 255.0 + 0.5);\n";
    s += std::string("  if (!(") + Compare(k.alphaFunc) + ")) discard;\n";
  }
  s += "  oColor = cur;\n}\n";
  return s;
}

}  // namespace port::gfx
