// Against the layering: DirectDraw calls Direct3D through a declaration of its own.
void D3DFixtureFinish(void);

void DDFixtureLock(void)
{
    D3DFixtureFinish();
}
