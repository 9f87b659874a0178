/*
 * Draws a 512 x 384 picture of each scene named on the command line. The ray caster classifies the
 * point seen at each pixel, the class picks the colour, and the scene's probe points are marked
 * over the result before it is written as PNG.
 */
#include "tools/content/ContentGenerator.h"
#include "tools/content/ContentScenes.h"
#include "tools/content/ContentTextures.h"
#include <cstdio>
int main(int argc, char **argv) {
  SContentCamera camera;
  for (int a = 1; a < argc; ++a) {
    std::string name = argv[a];
    CContentRayCaster caster = BuildContentCaster(name);
    SContentImage image; image.Width = 512; image.Height = 384; image.Rgba.resize(512*384*4);
    for (int y = 0; y < 384; ++y) for (int x = 0; x < 512; ++x) {
      // The camera's frame is 1024 x 768, hence the doubled coordinates here and the halved ones
      // for the probes.
      SContentPixel p = caster.Classify(camera, 2*x, 2*y);
      unsigned char c[4] = {0,0,0,255};
      switch (p.Kind) { case EContentPixel::Background: c[2]=120; break; case EContentPixel::Unclear: c[0]=c[1]=c[2]=60; c[0]+= (unsigned char)(40*(p.Plane.x+1)); break;
        case EContentPixel::Lit: c[0]=230;c[1]=220;c[2]=(unsigned char)(100+100*p.Plane.y); break; case EContentPixel::Shadow: c[0]=110;c[1]=40;c[2]=40; break; }
      for (int k=0;k<4;++k) image.Rgba[(y*512+x)*4+k]=c[k];
    }
    // Without probe lines the picture is still written, only unmarked.
    std::vector<std::string> lines; try { lines = ContentProbeLines(name); } catch (const std::exception &e) { std::printf("%s\n", e.what()); }
    for (const std::string &line : lines) {
      int px, py; char kind[16]; char env[32];
      std::sscanf(line.c_str(), "%31s %d %d %15s", env, &px, &py, kind);
      // A 7 x 7 square, cyan for kinds beginning with l, else magenta.
      for (int dy=-3;dy<=3;++dy) for(int dx=-3;dx<=3;++dx){ int x=px/2+dx,y=py/2+dy; if(x<0||y<0||x>=512||y>=384)continue; unsigned char*t=&image.Rgba[(y*512+x)*4]; t[0]=kind[0]=='l'?0:255; t[1]=kind[0]=='l'?255:0; t[2]=255;}
    }
    WriteContentTexture(image, "/tmp/h2prev/" + name + ".png");
    std::printf("%s: %zu triangles\n", name.c_str(), caster.GetTriangleCount());
  }
}
