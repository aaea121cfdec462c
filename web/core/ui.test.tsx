import { describe, expect, it } from 'vitest';
import { render } from '@testing-library/react';
import { Avatar, avatarHash, Button, cx, initials } from './ui';

describe('UI kit', () => {
  it('joins class names, dropping empty parts', () => {
    expect(cx('a', false, null, undefined, '', 'b')).toBe('a b');
  });

  it('makes initials and a case-sensitive colour hash', () => {
    expect(initials('')).toBe('');
    expect(avatarHash('')).toBe(0);
    expect(initials('ravi kumar sharma')).toBe('RK');
    expect(initials('Ravi-Kumar')).toBe('RK');
    expect(initials('राम लाल')).toBe('रल');
    // Case changes a letter by 32, a multiple of 8: the hash differs, the colour pair does not.
    expect(avatarHash('Ravi')).not.toBe(avatarHash('ravi'));
    expect(avatarHash('Ravi') % 8).toBe(avatarHash('ravi') % 8);
    expect(initials('ravi')).toBe(initials('Ravi'));
    expect(avatarHash('😀')).toBe(0xd83d);
  });

  it('draws an avatar tile of the given size', () => {
    const { container } = render(<Avatar name="Asha Verma" size={50} />);
    const tile = container.firstElementChild as HTMLElement;
    expect(tile.textContent).toBe('AV');
    expect(tile.style.width).toBe('50px');
    expect(tile.style.fontSize).toBe('19px');
  });

  it('renders a button that never submits, with its keyboard hint', () => {
    const { getByRole } = render(
      <form>
        <Button variant="primary" kbd="F2" type={'submit' as never}>Save</Button>
      </form>,
    );
    const button = getByRole('button');
    expect(button.getAttribute('type')).toBe('button');
    expect(button.querySelector('kbd')?.className).toContain('bg-white/20');
  });
});
