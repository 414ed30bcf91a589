// GL's matrices built on the CPU against the ones OpenGL itself builds
// (Mesa's software GL, in an offscreen context): translations, turns about
// coordinate and oblique axes, scalings and their products, and the
// perspective projection, element for element and bit for bit; and the
// double-precision versions as close to them as float allows.
#include <gtest/gtest.h>  // before Xlib, whose macros clash with it

#include "pbuffer.h"
#include "render/gl_matrix.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using view_geometry::Matrix;

enum Kind { TRANSLATE, ROTATE, SCALE };
struct Step {
    Kind kind;
    float a, b, c, d = 0;  // translate/scale: x, y, z; rotate: degrees, axis x, y, z
};
struct ModelviewCase {
    const char* name;
    std::vector<Step> steps;
};

const std::vector<ModelviewCase>& modelview_cases() {
    static const std::vector<ModelviewCase> cases = {
        {"the show's camera", {{TRANSLATE, 0, 0, -20}, {ROTATE, 20, 1, 0, 0}, {ROTATE, -20, 0, 1, 0}}},
        {"the show's camera and the cube's scale",
         {{TRANSLATE, 0, 0, -20}, {ROTATE, 20, 1, 0, 0}, {ROTATE, -20, 0, 1, 0}, {SCALE, 2, 2, 2}}},
        {"beside and behind", {{TRANSLATE, 0, 0, -20}, {ROTATE, -35, 1, 0, 0}, {ROTATE, 160, 0, 1, 0}}},
        {"from above", {{TRANSLATE, 0, 0, -20}, {ROTATE, 89, 1, 0, 0}, {SCALE, 2, 2, 2}}},
        {"from below", {{TRANSLATE, 0, 0, -20}, {ROTATE, -60, 1, 0, 0}, {ROTATE, -100, 0, 1, 0}}},
        {"in line with a slice plane", {{TRANSLATE, 0, 0, -20}, {ROTATE, 5, 1, 0, 0}, {ROTATE, 93, 0, 1, 0}}},
        {"about z, and about axes not of unit length or negative",
         {{ROTATE, 37.5f, 0, 0, 1}, {ROTATE, 20, 2, 0, 0}, {ROTATE, 15, 0, 0, -3}, {ROTATE, -250, 0, -0.5f, 0}}},
        {"about oblique axes",
         {{TRANSLATE, 1, 2, -7}, {ROTATE, 33, 1, 1, 0}, {ROTATE, -71.5f, 0.3f, -0.5f, 0.8f}, {ROTATE, 400, 2, 3, 4}}},
        {"scaled unevenly between turns and moves",
         {{ROTATE, 12, 0, 1, 0}, {SCALE, 2, 0.5f, -1}, {TRANSLATE, -3, 0.25f, 9}, {ROTATE, 71, 1, 0, 0}}},
        {"an axis too short to turn about", {{TRANSLATE, 0, 0, -5}, {ROTATE, 30, 0, 0, 0}, {ROTATE, 30, 1e-5f, 0, 1e-5f}}},
    };
    return cases;
}

// The steps applied by OpenGL to an identity modelview, read back.
Matrix gl_modelview(const std::vector<Step>& steps) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    for (const Step& s : steps) {
        if (s.kind == TRANSLATE) glTranslatef(s.a, s.b, s.c);
        else if (s.kind == ROTATE) glRotatef(s.a, s.b, s.c, s.d);
        else glScalef(s.a, s.b, s.c);
    }
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    Matrix out;
    for (int k = 0; k < 16; ++k) out[k] = m[k];
    return out;
}

// The same steps on the CPU in precision Real.
template <typename Real>
Matrix cpu_modelview(const std::vector<Step>& steps) {
    Matrix m = gl_matrix::identity();
    for (const Step& s : steps) {
        if (s.kind == TRANSLATE) m = gl_matrix::translate<Real>(m, s.a, s.b, s.c);
        else if (s.kind == ROTATE) m = gl_matrix::rotate<Real>(m, s.a, s.b, s.c, s.d);
        else m = gl_matrix::scale<Real>(m, s.a, s.b, s.c);
    }
    return m;
}

class GLMatrix : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gl.ok()) << gl.error(); }
    OffscreenGL gl{16, 16, 0};
};

TEST_F(GLMatrix, ModelviewsAreGLsOwnToTheBit) {
    for (const ModelviewCase& c : modelview_cases()) {
        SCOPED_TRACE(c.name);
        const Matrix want = gl_modelview(c.steps), got = cpu_modelview<float>(c.steps),
                     exact = cpu_modelview<double>(c.steps);
        for (int k = 0; k < 16; ++k) {
            EXPECT_EQ(got[k], want[k]) << "element " << k;
            EXPECT_EQ(got[k], double(float(got[k]))) << "element " << k << " is not a float";
            EXPECT_NEAR(exact[k], want[k], 1e-5 * (1 + std::fabs(want[k]))) << "element " << k << " in double";
        }
    }
}

struct PerspectiveCase {
    double fovy, aspect, near, far;
};
constexpr PerspectiveCase PERSPECTIVE_CASES[] = {
    {40, 1023.0 / 767, 1, 40},  // the show's picture on a 1024 x 768 window
    {40, 1, 1, 40},
    {40, 1920.0 / 1080, 1, 40},
    {57.3, 0.25, 1, 40},        // widened for a narrow window
    {90.5, 1199.0 / 1599, 1, 40},
    {30, 2, 0.5, 100},
    {40, 1, 5, 5},              // no depth: GLU leaves the matrix alone
};

TEST_F(GLMatrix, PerspectiveIsGLUsToTheBit) {
    for (const PerspectiveCase& c : PERSPECTIVE_CASES) {
        SCOPED_TRACE("fovy " + std::to_string(c.fovy) + " aspect " + std::to_string(c.aspect) + " near " +
                     std::to_string(c.near) + " far " + std::to_string(c.far));
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(c.fovy, c.aspect, c.near, c.far);
        GLfloat m[16];
        glGetFloatv(GL_PROJECTION_MATRIX, m);
        const Matrix got = gl_matrix::perspective<float>(c.fovy, c.aspect, c.near, c.far),
                     exact = gl_matrix::perspective<double>(c.fovy, c.aspect, c.near, c.far);
        for (int k = 0; k < 16; ++k) {
            EXPECT_EQ(got[k], double(m[k])) << "element " << k;
            EXPECT_NEAR(exact[k], m[k], 1e-6 * (1 + std::fabs(m[k]))) << "element " << k << " in double";
        }
    }
    glMatrixMode(GL_MODELVIEW);
}

}  // namespace
